/*
 * Checks how single characters are classified and which scalar styles a whole text permits. The
 * first test covers the character predicates at the edges of their ranges; the table then runs
 * analyzeScalar on short texts and compares its three permissions. Double quotes have no flag,
 * being the form left when all three are refused.
 */
#include "compose/yaml/scalar_analysis.h"

#include <gtest/gtest.h>

#include <string>

namespace compose::yaml {
namespace {

TEST(CharacterClassTest, SortsCharactersIntoTheirClasses) {
    for (char32_t c : {U'\n', U'\r', U'\u0085', U'\u2028', U'\u2029'}) EXPECT_TRUE(isLineBreakCharacter(c));
    EXPECT_FALSE(isLineBreakCharacter(U'\t'));
    EXPECT_TRUE(isBlank(U' '));
    EXPECT_TRUE(isBlank(U'\t'));
    // A no-break space is ordinary content, so it does not trigger the rules about leading,
    // trailing or break-adjacent blanks.
    EXPECT_FALSE(isBlank(U'\u00A0'));

    // U+D7FF and U+E000 stand on either side of the surrogates. LF and U+2028 show that a
    // character can be a line break and still be directly writable.
    for (char32_t c : {U'\n', U' ', U'~', U'\u00A0', U'\uD7FF', U'\uE000', U'\uFFFD', U'\u2028'}) {
        EXPECT_TRUE(isDirectlyWritable(c)) << static_cast<unsigned>(c);
    }
    // CR and U+0085 are line breaks too, yet special. Everything tested above U+FFFF is special,
    // which is why an emoji rules out all three styles in the table below.
    for (char32_t c : {U'\0', U'\t', U'\r', U'\x1F', U'\x7F', U'\u0085', U'\u009F', U'\uFEFF',
                       U'\uFFFE', U'\uFFFF', U'\U00010000', U'\U0001F600'}) {
        EXPECT_TRUE(isSpecialCharacter(c)) << static_cast<unsigned>(c);
    }
}

// The text is UTF-32, so each element is one code point and no decoding takes part in the
// analysis.
struct AnalysisCase {
    std::u32string text;
    bool plainAllowed;
    bool singleQuotedAllowed;
    bool literalAllowed;
};

class ScalarAnalysisTest : public ::testing::TestWithParam<AnalysisCase> {};

TEST_P(ScalarAnalysisTest, SaysWhichStylesTheCharactersAllow) {
    const AnalysisCase& c = GetParam();
    const ScalarAnalysis analysis = analyzeScalar(c.text);
    EXPECT_EQ(analysis.plainAllowed, c.plainAllowed);
    EXPECT_EQ(analysis.singleQuotedAllowed, c.singleQuotedAllowed);
    EXPECT_EQ(analysis.literalAllowed, c.literalAllowed);
}

// Neighbouring rows differ by little, to pin down one rule each. A question mark or colon counts
// as an indicator at the end of the text or before a space, so "?" refuses plain style and "?x"
// does not. A "#" matters only after a blank or break, and U+2028 is enough.
INSTANTIATE_TEST_SUITE_P(
    Table, ScalarAnalysisTest,
    ::testing::Values(
        AnalysisCase{U"web", true, true, true},
        AnalysisCase{U" lead", false, true, true},
        AnalysisCase{U"lead ", false, true, false},
        AnalysisCase{U"a\nb", false, true, true},
        AnalysisCase{U"a\n b", false, false, true},   // break then space
        AnalysisCase{U"a \nb", false, false, false},  // space then break
        AnalysisCase{U"a\u2028b", false, true, true},
        AnalysisCase{U"a\tb", false, false, false},   // tab is special
        AnalysisCase{U"a\rb", false, false, false},   // so is CR
        AnalysisCase{U"\U0001F600", false, false, false},
        AnalysisCase{U"---x", false, true, true},
        AnalysisCase{U"...", false, true, true},
        AnalysisCase{U"--", true, true, true},
        AnalysisCase{U"?", false, true, true},
        AnalysisCase{U"?x", true, true, true},
        AnalysisCase{U":\tx", false, false, false},
        AnalysisCase{U"- x", false, true, true},
        AnalysisCase{U"a:", false, true, true},
        AnalysisCase{U"a: b", false, true, true},
        AnalysisCase{U"a:b", true, true, true},
        AnalysisCase{U"a #b", false, true, true},
        AnalysisCase{U"a#b", true, true, true},
        AnalysisCase{U"a\u2028#b", false, true, true},
        AnalysisCase{U"a,[b]{c}?", true, true, true},
        AnalysisCase{U"%x", false, true, true},
        AnalysisCase{U"`x", false, true, true},
        AnalysisCase{U"@x", false, true, true},
        AnalysisCase{U"caf\u00E9", true, true, true}));

}  // namespace
}  // namespace compose::yaml
