/*
 * Checks literal block scalars, the form introduced by a vertical bar, in two ways. The table
 * writes whole documents through writeService, so it also covers the choice between a literal
 * block, double quotes and binary. The last test calls writeLiteral directly to see the column and
 * flags it leaves for whatever is written next.
 */
#include "compose/yaml/literal_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "document_builder.h"

namespace compose::yaml {
namespace {

struct LiteralCase {
    const char* name;
    std::string text;
    std::string restartLines;  // from "restart:" up to the next key
};

// The key that follows shows that the block ends cleanly: a missing or extra line break would
// shift the volumes line.
class LiteralBlockTest : public ::testing::TestWithParam<LiteralCase> {};

// Each block is the value of `restart`, followed by the next key of the service.
TEST_P(LiteralBlockTest, WritesHeaderAndLines) {
    const LiteralCase& c = GetParam();
    EXPECT_EQ(testing::writeService({{"restart", Node::text(c.text)},
                                     {"volumes", testing::makeTextList({"/data"})}}),
              testing::serviceHeader + c.restartLines + "    volumes:\n    - /data\n");
}

// The header carries a 2 when the text starts with a space or line break, since a reader could not
// infer the indentation. A minus marks text without a final line break, a plus text whose trailing
// empty lines must be kept. U+2029 already ends its line, so the next indentation follows it
// directly.
INSTANTIATE_TEST_SUITE_P(
    Examples, LiteralBlockTest,
    ::testing::Values(
        LiteralCase{"OneLineClipped", "always\n", "    restart: |\n      always\n"},
        LiteralCase{"TrailingEmptyLineKept", "always\n\n", "    restart: |+\n      always\n\n"},
        LiteralCase{"OnlyALineFeed", "\n", "    restart: |2+\n\n"},
        LiteralCase{"LeadingSpaceStripped", " a\nb", "    restart: |2-\n       a\n      b\n"},
        LiteralCase{"LeadingLineFeed", "\nabc", "    restart: |2-\n\n      abc\n"},
        LiteralCase{"InnerEmptyLine", "a\n\nb\n", "    restart: |\n      a\n\n      b\n"},
        LiteralCase{"SpaceAfterLineFeed", "a\n b\n", "    restart: |\n      a\n       b\n"},
        LiteralCase{"ParagraphSeparator", "a\xE2\x80\xA9" "b\n",
                    "    restart: |\n      a\xE2\x80\xA9      b\n"},
        LiteralCase{"LongLinesNeverFold", std::string(50, 'a') + " " + std::string(50, 'b') + "\n",
                    "    restart: |\n      " + std::string(50, 'a') + " " + std::string(50, 'b') + "\n"},
        LiteralCase{"TrailingSpaceForcesDoubleQuotes", "a\nb ", "    restart: \"a\\nb \"\n"},
        LiteralCase{"TabForcesDoubleQuotes", "a\tb\n", "    restart: \"a\\tb\\n\"\n"},
        LiteralCase{"BinaryOf52Bytes", "\xFF" + std::string(51, 'x'),
                    "    restart: !!binary |\n"
                    "      /3h4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eA\n"
                    "      ==\n"},
        LiteralCase{"BinaryOf51Bytes", "\xFF" + std::string(50, 'x'),
                    "    restart: !!binary "
                    "/3h4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4\n"}),
    [](const ::testing::TestParamInfo<LiteralCase>& info) { return std::string(info.param.name); });

TEST(LiteralWriterTest, LeavesLineStateForTheNextElement) {
    LineState ended;
    ended.pushIndentation(2);
    writeLiteral(ended, U"a\n");
    // With column 0 and both flags on, the next breakToIndentation adds only spaces, so no empty
    // line appears.
    EXPECT_EQ(ended.column(), 0);
    EXPECT_TRUE(ended.afterBlank());
    EXPECT_TRUE(ended.indentationOnly());

    LineState open;
    open.pushIndentation(2);
    writeLiteral(open, U"a\nb");
    // Two columns of indentation plus the letter b. The line is still open, and the cleared
    // indentation-only flag makes the next break start a new one.
    EXPECT_EQ(open.column(), 3);
    EXPECT_TRUE(open.afterBlank());
    EXPECT_FALSE(open.indentationOnly());
    EXPECT_EQ(open.takeOutput(), "|-\n  a\n  b");
}

}  // namespace
}  // namespace compose::yaml
