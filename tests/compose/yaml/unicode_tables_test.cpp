/*
 * Probes the letter and decimal digit lookups with sample code points, many of them the first or
 * last of a range or the one just past it, so that a table entry off by one shows up. A failing
 * sample is printed as a number.
 */
#include "compose/yaml/unicode_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace compose::yaml {
namespace {

TEST(UnicodeTablesTest, ComeFromTheExpectedVersion) {
    EXPECT_EQ(std::string(getUnicodeTablesVersion()), "15.0.0");
}

TEST(UnicodeTablesTest, LettersAreCategoryL) {
    for (char32_t c : {U'A', U'Z', U'a', U'z', U'\u00AA' /* Lo */, U'\u00B5', U'\u00E9',
                       U'\u01C5' /* Lt */, U'\u02B0' /* Lm */, U'\u4E00', U'\u9FFF',
                       U'\uAC00', U'\uD7A3' /* ends of ranges given as First/Last pairs */,
                       U'\U00031350', U'\U000323AF' /* new in 15.0 */}) {
        EXPECT_TRUE(isUnicodeLetter(c)) << static_cast<unsigned>(c);
    }
    // U+D7A4 and U+323B0 each lie one past a range end accepted above; '@', '[', '`' and '{'
    // border the ASCII letters.
    for (char32_t c : {U'\0', U'0', U'_', U'-', U'@', U'[', U'`', U'{', U'\u00D7', U'\u00F7',
                       U'\u2160' /* Nl */, U'\u0300' /* Mn */, U'\uD7A4', U'\uFFFD',
                       U'\U000323B0', U'\U0010FFFF'}) {
        EXPECT_FALSE(isUnicodeLetter(c)) << static_cast<unsigned>(c);
    }
}

TEST(UnicodeTablesTest, DigitsAreCategoryNd) {
    for (char32_t c : {U'0', U'9', U'\u0660', U'\u0669', U'\uFF10', U'\U0001D7CE',
                       U'\U00011F50' /* Kawi, new in 15.0 */}) {
        EXPECT_TRUE(isUnicodeDecimalDigit(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'/', U':', U'a', U'\u00B2' /* No */, U'\u00BD', U'\u2160', U'\u0E5A'}) {
        EXPECT_FALSE(isUnicodeDecimalDigit(c)) << static_cast<unsigned>(c);
    }
}

TEST(UnicodeTablesTest, LatinOneDigitsAreExactlyTheAsciiDigits) {
    // Sweeps all 256 Latin-1 code points, so digit-like signs such as U+00B2 must come out false
    // too.
    for (char32_t c = 0; c <= 0xFF; ++c) {
        EXPECT_EQ(isUnicodeDecimalDigit(c), c >= U'0' && c <= U'9') << static_cast<unsigned>(c);
    }
}

}  // namespace
}  // namespace compose::yaml
