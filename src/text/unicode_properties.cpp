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

bool isUnicodeLetter(char32_t codePoint) { return isInRanges(unicodeLetterRanges, codePoint); }

bool isUnicodeDecimalDigit(char32_t codePoint) {
    return isInRanges(unicodeDecimalDigitRanges, codePoint);
}

bool isUnicodeWhiteSpace(char32_t codePoint) {
    return isInRanges(unicodeWhiteSpaceRanges, codePoint);
}

}  // namespace text
