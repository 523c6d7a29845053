/*
 * Checks how text becomes a YAML double-quoted scalar: first the escape a single character gets,
 * then whole strings written into a LineState. The writer tests compare everything takeOutput
 * returns, so spacing, escapes and line folding are checked together in one string.
 */
#include "compose/yaml/double_quoted_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace compose::yaml {
namespace {

struct EscapeCase {
    char32_t character;
    // Empty for a character that is written as itself.
    std::string escape;
};

class EscapeSequenceTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeSequenceTest, UsesTheShortFormOrUpperCaseHex) {
    EXPECT_EQ(escapeCharacter(GetParam().character), GetParam().escape);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EscapeSequenceTest,
    ::testing::Values(
        EscapeCase{U'\0', "\\0"}, EscapeCase{U'\a', "\\a"}, EscapeCase{U'\b', "\\b"},
        EscapeCase{U'\t', "\\t"}, EscapeCase{U'\n', "\\n"}, EscapeCase{U'\v', "\\v"},
        EscapeCase{U'\f', "\\f"}, EscapeCase{U'\r', "\\r"}, EscapeCase{U'\x1B', "\\e"},
        EscapeCase{U'"', "\\\""}, EscapeCase{U'\\', "\\\\"}, EscapeCase{U'\u0085', "\\N"},
        EscapeCase{U'\u2028', "\\L"}, EscapeCase{U'\u2029', "\\P"},
        EscapeCase{U'\x01', "\\x01"}, EscapeCase{U'\x1F', "\\x1F"}, EscapeCase{U'\x7F', "\\x7F"},
        EscapeCase{U'\u0080', "\\x80"}, EscapeCase{U'\u009F', "\\x9F"},
        EscapeCase{U'\uFEFF', "\\uFEFF"}, EscapeCase{U'\uFFFE', "\\uFFFE"}, EscapeCase{U'\uFFFF', "\\uFFFF"},
        EscapeCase{U'\U00010000', "\\U00010000"}, EscapeCase{U'\U0001F600', "\\U0001F600"},
        EscapeCase{U'\U0010FFFF', "\\U0010FFFF"},
        // written as themselves
        EscapeCase{U'a', ""}, EscapeCase{U' ', ""}, EscapeCase{U'\'', ""},
        EscapeCase{U'\u00A0', ""}, EscapeCase{U'\u00E9', ""}, EscapeCase{U'\uFFFD', ""}));

TEST(DoubleQuotedWriterTest, EscapesEachCharacterInPlace) {
    LineState state;
    writeDoubleQuoted(state, U"\uFEFFa\"b\\c\U0001F600", true);
    const std::string written = state.takeOutput();
    EXPECT_EQ(written, "\"\\uFEFFa\\\"b\\\\c\\U0001F600\"");
    // The output is pure ASCII, so bytes equal columns: 25 here, with 6 and 10 of them taken by
    // the two hex escapes.
    EXPECT_EQ(state.column(), static_cast<int>(written.size()));
    EXPECT_FALSE(state.afterBlank());
    EXPECT_FALSE(state.indentationOnly());
}

TEST(DoubleQuotedWriterTest, KeepsOuterSpacesOnTheirLine) {
    LineState last;
    last.pushIndentation(2);
    // The space is reached at column 88 (quote, two for the tab escape, 85 letters), yet as the
    // last character it may not become a line break.
    writeDoubleQuoted(last, U"\t" + std::u32string(85, U'a') + U" ", true);
    EXPECT_EQ(last.takeOutput(), "\"\\t" + std::string(85, 'a') + " \"");

    LineState first;
    first.pushIndentation(2);
    first.writeAscii(std::string(85, 'k'));
    // With this flag off, the opening quote has to put a space before itself.
    first.setAfterBlank(false);
    writeDoubleQuoted(first, U" \tx", true);
    EXPECT_EQ(first.takeOutput(), std::string(85, 'k') + " \" \\tx\"");
}

TEST(DoubleQuotedWriterTest, FoldsTheFirstOfTrailingSpaces) {
    LineState state;
    state.pushIndentation(2);
    // The first of the two spaces becomes the line break, which a reader folds back into one
    // space. The second would be lost as leading white space of the new line, so a backslash
    // protects it.
    writeDoubleQuoted(state, U"\t" + std::u32string(85, U'a') + U"  ", true);
    EXPECT_EQ(state.takeOutput(), "\"\\t" + std::string(85, 'a') + "\n  \\ \"");
}

}  // namespace
}  // namespace compose::yaml
