#include "text/unicode_properties.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "text/code_point_range.h"
#include "text/unicode_ranges.h"

namespace text {

namespace {

// The search below finds the wrong range, or none, in a table that is out of
// order or whose ranges overlap, so a regenerated table that breaks this
// fails the build instead.
constexpr bool areSortedAndDisjoint(std::span<const CodePointRange> ranges) {
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].first > ranges[i].last) return false;
        if (i > 0 && ranges[i - 1].last >= ranges[i].first) return false;
    }
    return true;
}
static_assert(areSortedAndDisjoint(unicodeLetterRanges));
static_assert(areSortedAndDisjoint(unicodeDecimalDigitRanges));
static_assert(areSortedAndDisjoint(unicodeWhiteSpaceRanges));

bool isInRanges(std::span<const CodePointRange> ranges, char32_t codePoint) {
    // The first range whose last code point is not below codePoint is the
    // only one that can hold it.
    const auto found = std::lower_bound(
        ranges.begin(), ranges.end(), codePoint,
        [](const CodePointRange& range, char32_t value) { return range.last < value; });
    return found != ranges.end() && found->first <= codePoint;
}

}  // namespace

// Nearly every character of docker's output and of a compose file is ASCII:
// those are answered without a search (and the tables agree, which the
// tests check for every code point).

bool isUnicodeLetter(char32_t codePoint) {
    if (codePoint < 0x80) return (codePoint >= U'a' && codePoint <= U'z') || (codePoint >= U'A' && codePoint <= U'Z');
    return isInRanges(unicodeLetterRanges, codePoint);
}

bool isUnicodeDecimalDigit(char32_t codePoint) {
    if (codePoint < 0x80) return codePoint >= U'0' && codePoint <= U'9';
    return isInRanges(unicodeDecimalDigitRanges, codePoint);
}

bool isUnicodeWhiteSpace(char32_t codePoint) {
    if (codePoint < 0x80) return codePoint == U' ' || (codePoint >= U'\t' && codePoint <= U'\r');
    return isInRanges(unicodeWhiteSpaceRanges, codePoint);
}

}  // namespace text
