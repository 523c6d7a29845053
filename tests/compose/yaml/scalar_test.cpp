#include "compose/yaml/scalar.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "document_builder.h"

namespace compose::yaml {
namespace {

using testing::writeListEntry;

std::string repeat(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += piece;
    return text;
}

struct SingleLineCase {
    std::string text;
    std::string written;  // as it follows "- "
};

class SingleLineScalarTest : public ::testing::TestWithParam<SingleLineCase> {};

TEST_P(SingleLineScalarTest, WritesTheExpectedForm) {
    const SingleLineCase& c = GetParam();
    EXPECT_EQ(writeListEntry(c.text), "    - " + c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SingleLineScalarTest,
    ::testing::Values(
        // plain
        SingleLineCase{"web", "web"},
        SingleLineCase{"nginx:latest", "nginx:latest"},
        SingleLineCase{"on-failure", "on-failure"},
        SingleLineCase{"oFF", "oFF"},
        SingleLineCase{"<<", "<<"},
        SingleLineCase{"a:b", "a:b"},
        SingleLineCase{":8080", ":8080"},
        SingleLineCase{"a#b", "a#b"},
        SingleLineCase{"-x", "-x"},
        SingleLineCase{"x,y", "x,y"},
        SingleLineCase{"it's", "it's"},
        SingleLineCase{"say \"hi\"", "say \"hi\""},
        SingleLineCase{"8080:80", "8080:80"},
        SingleLineCase{"1e400", "1e400"},
        SingleLineCase{"0x", "0x"},
        SingleLineCase{".", "."},
        SingleLineCase{"1.2.3", "1.2.3"},
        SingleLineCase{"2023-02-29", "2023-02-29"},
        SingleLineCase{"2023-10-05T14:30:00", "2023-10-05T14:30:00"},
        SingleLineCase{"caf\xC3\xA9", "caf\xC3\xA9"},
        SingleLineCase{"a\xC2\xA0" "b", "a\xC2\xA0" "b"},  // no-break space
        SingleLineCase{"a\\b", "a\\b"},
        // double-quoted for what they would mean unquoted
        SingleLineCase{"no", "\"no\""},
        SingleLineCase{"yes", "\"yes\""},
        SingleLineCase{"Off", "\"Off\""},
        SingleLineCase{"null", "\"null\""},
        SingleLineCase{"~", "\"~\""},
        SingleLineCase{"", "\"\""},
        SingleLineCase{"12:30", "\"12:30\""},
        SingleLineCase{"22:22", "\"22:22\""},
        SingleLineCase{"8080", "\"8080\""},
        SingleLineCase{"08", "\"08\""},
        SingleLineCase{"1_000", "\"1_000\""},
        SingleLineCase{"1e3", "\"1e3\""},
        SingleLineCase{"0x1F", "\"0x1F\""},
        SingleLineCase{".5", "\".5\""},
        SingleLineCase{"2023-10-05", "\"2023-10-05\""},
        SingleLineCase{"2023-10-05T14:30:00Z", "\"2023-10-05T14:30:00Z\""},
        // single-quoted because plain style refuses them
        SingleLineCase{" lead", "' lead'"},
        SingleLineCase{"lead ", "'lead '"},
        SingleLineCase{"a: b", "'a: b'"},
        SingleLineCase{"a:", "'a:'"},
        SingleLineCase{"#x", "'#x'"},
        SingleLineCase{"a #b", "'a #b'"},
        SingleLineCase{"- x", "'- x'"},
        SingleLineCase{"-", "'-'"},
        SingleLineCase{"---", "'---'"},
        SingleLineCase{"[a]", "'[a]'"},
        SingleLineCase{"'x'", "'''x'''"},
        SingleLineCase{"\"A=1\"", "'\"A=1\"'"},
        SingleLineCase{"a\xE2\x80\xA8" "b", "'a\xE2\x80\xA8      b'"},  // LS
        // double-quoted because of their characters
        SingleLineCase{"a\x07" "b", "\"a\\ab\""},
        SingleLineCase{"a\tb", "\"a\\tb\""},
        SingleLineCase{"\xF0\x9F\x98\x80", "\"\\U0001F600\""},
        SingleLineCase{"\xEF\xBB\xBF" "ab", "\"\\uFEFFab\""},
        SingleLineCase{"\"A=\tB\"", "\"\\\"A=\\tB\\\"\""},
        SingleLineCase{"a \nb", "\"a \\nb\""},
        SingleLineCase{"a\nb ", "\"a\\nb \""},
        SingleLineCase{"always\r\n", "\"always\\r\\n\""},
        SingleLineCase{"a\xC2\x85" "b", "\"a\\Nb\""},  // NEL
        SingleLineCase{std::string("a\0b", 3), "\"a\\0b\""},
        // not UTF-8
        SingleLineCase{"\xFF\xFE", "!!binary //4="}));

TEST(ScalarTest, TextWithoutFoldCandidateStaysOnOneLineInEveryStyle) {
    const std::string word(200, 'p');
    EXPECT_EQ(writeListEntry(word), "    - " + word);
    EXPECT_EQ(writeListEntry("'" + word), "    - '''" + word + "'");
    EXPECT_EQ(writeListEntry("\t" + word), "    - \"\\t" + word + "\"");
}

struct FoldCase {
    const char* name;
    std::string text;
    std::string written;  // everything from the "-" at column 4 on
};

class FoldingTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldingTest, FoldsPastTheLineWidth) {
    EXPECT_EQ(writeListEntry(GetParam().text), GetParam().written);
}

const std::string greekWords =
    "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigma "
    "tau upsilon";

INSTANTIATE_TEST_SUITE_P(
    Examples, FoldingTest,
    ::testing::Values(
        // The space after "xi" stands at column 80, which is not past the width.
        FoldCase{"Plain", "X=" + greekWords,
                 "    - X=alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron\n"
                 "      pi rho sigma tau upsilon"},
        FoldCase{"SingleQuoted", "\"X=" + greekWords + "\"",
                 "    - '\"X=alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi\n"
                 "      omicron pi rho sigma tau upsilon\"'"},
        // The first of two spaces folds; the backslash keeps the second.
        FoldCase{"DoubleQuotedSpaceRun",
                 "X=\talpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu qqq  nu xi "
                 "omicron pi rho sigma tau upsilon",
                 "    - \"X=\\talpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu qqq\n"
                 "      \\ nu xi omicron pi rho sigma tau upsilon\""},
        // Plain and single-quoted never fold inside a run of spaces.
        FoldCase{"PlainSpaceRun", std::string(80, 'a') + "  b c",
                 "    - " + std::string(80, 'a') + "  b\n      c"},
        FoldCase{"SingleQuotedSpaceRun", "'" + std::string(80, 'a') + "  b c",
                 "    - '''" + std::string(80, 'a') + "  b\n      c'"},
        // A quoted text keeps a last space even past the width.
        FoldCase{"SingleQuotedLastSpace", std::string(90, 'a') + " ",
                 "    - '" + std::string(90, 'a') + " '"},
        // Escape sequences count their characters toward the column.
        FoldCase{"DoubleQuotedEscapesCount", std::string(37, '\t') + " x",
                 "    - \"" + repeat("\\t", 37) + "\n      x\""},
        // Characters, not bytes, count: 75 two-byte letters end at column 81.
        FoldCase{"ColumnsCountCharacters",
                 repeat("\xC3\xA9", 75) + " x y",
                 "    - " + repeat("\xC3\xA9", 75) + "\n      x y"},
        // ...while 74 of them end at column 80, which is not past the width.
        FoldCase{"ColumnsCountCharactersAtWidth",
                 repeat("\xC3\xA9", 74) + " x",
                 "    - " + repeat("\xC3\xA9", 74) + " x"},
        // A long text folds at every candidate, each line resuming at column 6.
        FoldCase{"FoldsRepeatedly", std::string(80, 'a') + " " + std::string(80, 'b') + " c",
                 "    - " + std::string(80, 'a') + "\n      " + std::string(80, 'b') + "\n      c"}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// Keys are described from their prepared content, as the writer does.
KeyFacts describePreparedKey(std::string_view key) { return describeKey(key, prepareScalarContent(key)); }

TEST(KeyFactsTest, MeasuresTheKeyNotWhatItsFormAdds) {
    const struct {
        std::string key;
        std::size_t measuredLength;
    } cases[] = {
        {"web", 3},
        {"caf\xC3\xA9", 5},  // bytes, not characters
        {"no", 2},             // written as "no": the quotes do not count
        {"a\tb", 3},           // written as "a\tb": nor does the escape
        {"\xFF\xFE", 4 + 8},   // not UTF-8: the Base64 text "//4=" and the tag
    };
    for (const auto& c : cases) {
        const KeyFacts facts = describePreparedKey(c.key);
        EXPECT_EQ(facts.measuredLength, c.measuredLength) << c.key;
        EXPECT_FALSE(facts.multiLine) << c.key;
    }
}

TEST(KeyFactsTest, EveryLineBreakCharacterMakesAKeyMultiLine) {
    for (const std::string_view key : {"a\nb", "a\rb", "a\xC2\x85" "b", "a\xE2\x80\xA8" "b", "a\xE2\x80\xA9" "b"}) {
        EXPECT_TRUE(describePreparedKey(key).multiLine) << key;  // LF, CR, NEL, LS, PS
    }
    // 52 bytes that are not UTF-8 give a Base64 text of two lines.
    EXPECT_TRUE(describePreparedKey(std::string(52, '\xFF')).multiLine);
}

}  // namespace
}  // namespace compose::yaml
