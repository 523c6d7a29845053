#include "text/unicode_properties.h"
#include "text/unicode_ranges.h"

#include <gtest/gtest.h>

#include <set>
#include <span>

namespace text {
namespace {

TEST(UnicodePropertiesTest, ComeFromTheExpectedVersion) {
    EXPECT_EQ(std::string_view(unicodeDataVersion), "15.0.0");
}

TEST(UnicodePropertiesTest, LettersAreCategoryL) {
    for (char32_t c : {U'A', U'Z', U'a', U'z', U'\u00AA' /* Lo */, U'\u00B5', U'\u00E9',
                       U'\u01C5' /* Lt */, U'\u02B0' /* Lm */, U'\u4E00', U'\u9FFF',
                       U'\uAC00', U'\uD7A3' /* ends of ranges given as First/Last pairs */,
                       U'\U00031350', U'\U000323AF' /* new in 15.0 */}) {
        EXPECT_TRUE(isUnicodeLetter(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'\0', U'0', U'_', U'-', U'@', U'[', U'`', U'{', U'\u00D7', U'\u00F7',
                       U'\u2160' /* Nl */, U'\u0300' /* Mn */, U'\uD7A4', U'\uFFFD',
                       U'\U000323B0', U'\U0010FFFF'}) {
        EXPECT_FALSE(isUnicodeLetter(c)) << static_cast<unsigned>(c);
    }
}

TEST(UnicodePropertiesTest, DigitsAreCategoryNd) {
    for (char32_t c : {U'0', U'9', U'\u0660', U'\u0669', U'\uFF10', U'\U0001D7CE',
                       U'\U00011F50' /* Kawi, new in 15.0 */}) {
        EXPECT_TRUE(isUnicodeDecimalDigit(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'/', U':', U'a', U'\u00B2' /* No */, U'\u00BD', U'\u2160', U'\u0E5A'}) {
        EXPECT_FALSE(isUnicodeDecimalDigit(c)) << static_cast<unsigned>(c);
    }
}

TEST(UnicodePropertiesTest, LatinOneDigitsAreExactlyTheAsciiDigits) {
    for (char32_t c = 0; c <= 0xFF; ++c) {
        EXPECT_EQ(isUnicodeDecimalDigit(c), c >= U'0' && c <= U'9') << static_cast<unsigned>(c);
    }
}

TEST(UnicodePropertiesTest, WhiteSpaceIsExactlyTheWhiteSpaceProperty) {
    // All 25 of them; lookalikes such as U+200B (zero width space), U+180E
    // (Mongolian vowel separator, White_Space until 6.3) and U+FEFF (byte
    // order mark) are not among them.
    const std::set<char32_t> whiteSpace = {
        U'\t',     U'\n',     U'\v',     U'\f',     U'\r',     U' ',      U'\u0085', U'\u00A0',
        U'\u1680', U'\u2000', U'\u2001', U'\u2002', U'\u2003', U'\u2004', U'\u2005', U'\u2006',
        U'\u2007', U'\u2008', U'\u2009', U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F',
        U'\u3000',
    };
    ASSERT_EQ(whiteSpace.size(), 25u);
    // Every code point, surrogates included: a wrong range edge anywhere shows.
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (isUnicodeWhiteSpace(c) != whiteSpace.contains(c)) {
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
        }
    }
}

// Whether each code point lies in the generated ranges, walking them in
// order beside the code points: the lookups answer ASCII without them.
void expectLookupFollowsRanges(bool (*lookup)(char32_t), std::span<const CodePointRange> ranges) {
    std::size_t next = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        while (next < ranges.size() && ranges[next].last < c) ++next;
        const bool inRanges = next < ranges.size() && ranges[next].first <= c;
        if (lookup(c) != inRanges) ADD_FAILURE() << "U+" << std::hex << std::uppercase << static_cast<unsigned>(c);
    }
}

TEST(UnicodePropertiesTest, LookupsAnswerAsTheirRangesEverywhere) {
    expectLookupFollowsRanges(isUnicodeLetter, unicodeLetterRanges);
    expectLookupFollowsRanges(isUnicodeDecimalDigit, unicodeDecimalDigitRanges);
    expectLookupFollowsRanges(isUnicodeWhiteSpace, unicodeWhiteSpaceRanges);
}

}  // namespace
}  // namespace text
