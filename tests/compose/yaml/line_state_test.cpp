/*
 * Checks the bookkeeping that the YAML writers share: the output so far, the current column, a
 * stack of indentations, and two flags telling whether the last thing written was a blank and
 * whether the line holds only indentation and marks. Writing an indicator reads and updates the
 * flags, and breakToIndentation later uses them with the column to choose between starting a new
 * line and just adding spaces. Most tests therefore bring the state to one exact column and flag
 * setting before the call under test.
 */
#include "compose/yaml/line_state.h"

#include <gtest/gtest.h>

namespace compose::yaml {
namespace {

TEST(LineStateTest, StartsEmptyAtColumnZeroWithBothFlagsOn) {
    LineState state;
    EXPECT_EQ(state.column(), 0);
    // No indentation is a value of its own, different from an indentation of 0, though both stand
    // for column 0.
    EXPECT_EQ(state.indentation(), noIndentation);
    EXPECT_EQ(state.indentationColumn(), 0);
    EXPECT_TRUE(state.afterBlank());
    EXPECT_TRUE(state.indentationOnly());
    EXPECT_EQ(state.takeOutput(), "");
}

TEST(LineStateTest, BreakAtTheVeryStartWritesNothing) {
    LineState state;
    state.breakToIndentation();
    EXPECT_EQ(state.takeOutput(), "");
    EXPECT_EQ(state.column(), 0);
}

// The colon ends at column 4, so one space would reach the target 5. The line already holds a key,
// however, and the cleared indentation-only flag forces a new line.
TEST(LineStateTest, BreakAfterSimpleKeyColonAlwaysStartsANewLine) {
    LineState state;
    state.writeAscii("key");
    state.writeIndicator(":", indicators::simpleKeyColon);
    EXPECT_FALSE(state.indentationOnly());
    state.pushIndentation(5);  // even a target beyond the column
    state.breakToIndentation();
    EXPECT_EQ(state.takeOutput(), "key:\n     ");
    EXPECT_EQ(state.column(), 5);
    EXPECT_TRUE(state.afterBlank());
    EXPECT_TRUE(state.indentationOnly());
}

TEST(LineStateTest, BreakAfterBlockTextEndingInLineBreakOnlyIndents) {
    LineState state;
    state.writeAscii("x");
    state.writeLineBreak();
    // These are the flags a literal block leaves behind when its text ends in a line break. At
    // column 0 the break then adds four spaces and no second line feed.
    state.setAfterBlank(true);
    state.setIndentationOnly(true);
    state.pushIndentation(4);
    state.breakToIndentation();
    EXPECT_EQ(state.takeOutput(), "x\n    ");
}

// Being at the target column is not enough: the dash sits directly before column 2, and text
// placed there would touch it. The after-blank flag is off, so a new line starts.
TEST(LineStateTest, BreakAtTargetColumnWithoutAfterBlankStartsANewLine) {
    LineState state;
    state.pushIndentation(1);
    state.breakToIndentation();  // " "
    state.writeIndicator("-", indicators::listItemMark);  // indentation-only kept on
    ASSERT_EQ(state.column(), 2);
    state.pushIndentation(2);
    state.breakToIndentation();
    EXPECT_EQ(state.takeOutput(), " -\n  ");
}

// The question mark ends at column 3 and keeps the line indentation-only, so a single space
// reaches column 4 and nested content can share the line.
TEST(LineStateTest, BreakBelowTargetOnIndentationOnlyLineAddsSpaces) {
    LineState state;
    state.pushIndentation(2);
    state.breakToIndentation();
    state.writeIndicator("?", indicators::explicitKeyMark);  // column 3
    state.pushIndentation(4);
    state.breakToIndentation();
    EXPECT_EQ(state.takeOutput(), "  ? ");
}

// The dash ends at column 5, already past the target 2. Spaces cannot move back, so only a new
// line can reach it.
TEST(LineStateTest, BreakPastTargetStartsANewLine) {
    LineState state;
    state.pushIndentation(4);
    state.breakToIndentation();
    state.writeIndicator("-", indicators::listItemMark);
    state.popIndentation();
    state.pushIndentation(2);
    state.breakToIndentation();
    EXPECT_EQ(state.takeOutput(), "    -\n  ");
}

TEST(LineStateTest, PushAndPopRestoreIndentationsInOrder) {
    LineState state;
    state.pushIndentation(1);  // what the three pushes below are undone to
    state.pushIndentation(0);
    state.pushIndentation(2);
    state.pushIndentation(4);
    EXPECT_EQ(state.indentation(), 4);
    state.popIndentation();
    EXPECT_EQ(state.indentation(), 2);
    state.popIndentation();
    EXPECT_EQ(state.indentation(), 0);
    state.popIndentation();
    EXPECT_EQ(state.indentation(), 1);  // three pops for three pushes, no more
    state.popIndentation();
    EXPECT_EQ(state.indentation(), noIndentation);
}

struct IndicatorCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    IndicatorRule rule;
    bool afterBlankBefore;
    bool indentationOnlyBefore;
    // Includes the leading space, if the rule asks for one and the state was not already after a
    // blank.
    std::string written;
    bool afterBlankAfter;
    bool indentationOnlyAfter;
};

class WriteIndicatorTest : public ::testing::TestWithParam<IndicatorCase> {};

TEST_P(WriteIndicatorTest, SpacesAndSetsFlags) {
    const IndicatorCase& c = GetParam();
    LineState state;
    state.setAfterBlank(c.afterBlankBefore);
    state.setIndentationOnly(c.indentationOnlyBefore);
    state.writeIndicator("X", c.rule);
    EXPECT_EQ(state.takeOutput(), c.written);
    EXPECT_EQ(state.column(), static_cast<int>(c.written.size()));
    EXPECT_EQ(state.afterBlank(), c.afterBlankAfter);
    EXPECT_EQ(state.indentationOnly(), c.indentationOnlyAfter);
}

// The explicit-key and list marks keep the indentation-only flag as it was but never turn it on;
// the other rules clear it. Opening an empty collection is the one case that ends with after-blank
// on.
INSTANTIATE_TEST_SUITE_P(
    Table, WriteIndicatorTest,
    ::testing::Values(
        IndicatorCase{"SimpleKeyColon", indicators::simpleKeyColon, false, true, "X", false, false},
        IndicatorCase{"ExplicitKeyMarkAfterBlank", indicators::explicitKeyMark, true, true, "X", false, true},
        IndicatorCase{"ExplicitKeyMarkSpaced", indicators::explicitKeyMark, false, false, " X", false, false},
        IndicatorCase{"ExplicitKeyColon", indicators::explicitKeyColon, false, true, " X", false, true},
        IndicatorCase{"ListItemMarkSpaced", indicators::listItemMark, false, true, " X", false, true},
        IndicatorCase{"ListItemMarkAfterBlank", indicators::listItemMark, true, true, "X", false, true},
        IndicatorCase{"OpenEmpty", indicators::openEmptyCollection, false, true, " X", true, false},
        IndicatorCase{"CloseEmpty", indicators::closeEmptyCollection, true, true, "X", false, false},
        IndicatorCase{"OpeningQuote", indicators::openingQuote, false, true, " X", false, false},
        IndicatorCase{"ClosingQuote", indicators::closingQuote, false, false, "X", false, false},
        IndicatorCase{"Tag", indicators::tag, false, true, " X", false, false}),
    [](const ::testing::TestParamInfo<IndicatorCase>& info) { return std::string(info.param.name); });

// The column counts characters, not bytes: nine bytes are written here, but the column is 3.
TEST(LineStateTest, MultiByteCharactersAdvanceTheColumnByOne) {
    LineState state;
    state.writeCharacter(U'\u00E9');     // 2 bytes
    state.writeCharacter(U'\u4E2D');     // 3 bytes
    state.writeCharacter(U'\U0001F600');  // 4 bytes
    EXPECT_EQ(state.column(), 3);
    EXPECT_EQ(state.takeOutput(), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
}

// U+2028 counts as a line break too, and it is written as itself instead of being turned into a
// line feed.
TEST(LineStateTest, EveryLineBreakCharacterResetsTheColumn) {
    LineState state;
    state.writeAscii("abc");
    state.writeLineBreakCharacter(U'\n');
    EXPECT_EQ(state.column(), 0);
    state.writeAscii("de");
    state.writeLineBreakCharacter(U'\u2028');
    EXPECT_EQ(state.column(), 0);
    EXPECT_EQ(state.takeOutput(), "abc\nde\xE2\x80\xA8");
}

}  // namespace
}  // namespace compose::yaml
