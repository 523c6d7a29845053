#include "compose/yaml/key_order.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace compose::yaml {

namespace {

// Reads the digit run of text starting at `from` into `value`, wrapping
// around like signed 64-bit arithmetic (kept unsigned so the wrap is
// defined). A digit outside 0-9 adds its code point minus 48, whatever its
// numeric value. Returns the length of the run.
std::size_t readDigitRun(std::u32string_view text, std::size_t from, std::uint64_t& value) {
    std::size_t at = from;
    while (at < text.size() && text::isUnicodeDecimalDigit(text[at])) {
        value = value * 10u + (static_cast<std::uint64_t>(text[at]) - 48u);
        ++at;
    }
    return at - from;
}

// Zeros at the first difference count as digits of a number begun earlier
// when the shared characters just before hold a significant digit ("x11"
// against "x100"); then both runs start from 1.
std::uint64_t findRunStartValue(std::u32string_view shared, char32_t a, char32_t b) {
    if (a != U'0' && b != U'0') return 0;
    for (std::size_t at = shared.size(); at > 0 && text::isUnicodeDecimalDigit(shared[at - 1]); --at) {
        if (shared[at - 1] != U'0') return 1;
    }
    return 0;
}

// Runs up to this long keep their values, 1 put in front included, below
// 2^63.
constexpr std::size_t longestSafeDigitRun = 18;

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Hashes a prefix's code points together with its length. Two prefixes with
// equal hashes are taken as equal, which at worst refuses the fast sort.
std::uint64_t extendPrefixHash(std::uint64_t hash, char32_t c) {
    return (hash ^ (static_cast<std::uint64_t>(c) + 1u)) * 0x100000001B3ull;
}

void sortByInsertion(std::vector<std::size_t>& order, const std::vector<std::u32string>& decoded) {
    for (std::size_t next = 1; next < order.size(); ++next) {
        for (std::size_t at = next; at > 0 && comesBeforeInKeyOrder(decoded[order[at]], decoded[order[at - 1]]);
             --at) {
            std::swap(order[at], order[at - 1]);
        }
    }
}

}  // namespace

bool allowsStableSort(const std::vector<std::u32string>& keys) {
    // Prefixes ending in a digit, by what follows them in some key.
    std::unordered_set<std::uint64_t> digitFollowed;
    std::vector<std::uint64_t> letterFollowed;
    for (const std::u32string& key : keys) {
        std::uint64_t prefixHash = 0;
        std::size_t run = 0;
        for (std::size_t at = 0; at < key.size(); ++at) {
            const char32_t c = key[at];
            const bool digit = isAsciiDigit(c);
            if (!digit && text::isUnicodeDecimalDigit(c)) return false;
            if (run > 0) {
                if (digit) digitFollowed.insert(prefixHash);
                else if (text::isUnicodeLetter(c)) letterFollowed.push_back(prefixHash);
            }
            run = digit ? run + 1 : 0;
            if (run > longestSafeDigitRun) return false;
            prefixHash = extendPrefixHash(prefixHash, c);
        }
    }
    for (std::uint64_t prefixHash : letterFollowed) {
        if (digitFollowed.contains(prefixHash)) return false;
    }
    return true;
}

bool comesBeforeInKeyOrder(std::u32string_view a, std::u32string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) return a.size() < b.size();

    const bool aIsLetter = text::isUnicodeLetter(a[i]);
    const bool bIsLetter = text::isUnicodeLetter(b[i]);
    if (aIsLetter && bIsLetter) return a[i] < b[i];
    if (aIsLetter || bIsLetter) return bIsLetter;

    std::uint64_t aRun = findRunStartValue(a.substr(0, i), a[i], b[i]);
    std::uint64_t bRun = aRun;
    const std::size_t aLength = readDigitRun(a, i, aRun);
    const std::size_t bLength = readDigitRun(b, i, bRun);
    if (aRun != bRun) return static_cast<std::int64_t>(aRun) < static_cast<std::int64_t>(bRun);
    if (aLength != bLength) return aLength < bLength;
    return a[i] < b[i];
}

std::vector<std::size_t> sortKeyPositions(const std::vector<std::string_view>& keys) {
    std::vector<std::u32string> decoded;
    decoded.reserve(keys.size());
    for (std::string_view key : keys) decoded.push_back(text::decodeUtf8Lenient(key));

    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (allowsStableSort(decoded)) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return comesBeforeInKeyOrder(decoded[a], decoded[b]);
        });
    } else {
        sortByInsertion(order, decoded);
    }
    return order;
}

}  // namespace compose::yaml
