/*
 * Checks the two steps that settle how a scalar is written. First the content is prepared: a style
 * is requested from what the text looks like, and bytes that are not UTF-8 become Base64. Then the
 * request is weighed against the character analysis and the scalar's position to give the final
 * style.
 */
#include "compose/yaml/scalar_style.h"

#include <gtest/gtest.h>

#include <string>

namespace compose::yaml {
namespace {

TEST(RequestStyleTest, AsksForLiteralThenQuotesThenPlain) {
    EXPECT_EQ(requestStyle("a\nb"), ScalarStyle::Literal);
    EXPECT_EQ(requestStyle("yes\n"), ScalarStyle::Literal);
    EXPECT_EQ(requestStyle("yes"), ScalarStyle::DoubleQuoted);
    // YAML 1.1 reads 12:30 as a base-60 integer, 12 * 60 + 30 = 750. In 8080:80 the last group
    // exceeds 59, so it stays a string and needs no quotes.
    EXPECT_EQ(requestStyle("12:30"), ScalarStyle::DoubleQuoted);
    EXPECT_EQ(requestStyle("8080:80"), ScalarStyle::Plain);
    // The request ignores whether the characters permit plain style; the leading space is dealt
    // with later, by the final choice.
    EXPECT_EQ(requestStyle(" lead"), ScalarStyle::Plain);
}

TEST(PrepareScalarContentTest, EncodesBytesThatAreNotUtf8) {
    const ScalarContent shortContent = prepareScalarContent("\xFF\xFE");
    EXPECT_TRUE(shortContent.binary);
    // The 16 bits split into 63, 63 and 56 after padding with zeros, giving "//4" and one "=".
    EXPECT_EQ(shortContent.characters, std::u32string(U"//4="));
    EXPECT_EQ(shortContent.requestedStyle, ScalarStyle::Plain);

    // 52 bytes encode to 72 characters, which are broken over two lines, hence the literal
    // request.
    const ScalarContent longContent = prepareScalarContent("\xFF" + std::string(51, 'x'));
    EXPECT_TRUE(longContent.binary);
    EXPECT_EQ(longContent.requestedStyle, ScalarStyle::Literal);

    // Base64 that happens to read as a number is still written plain.
    const ScalarContent numeric = prepareScalarContent("\xD7\x6D\xF8");  // Base64 "1234"
    EXPECT_TRUE(numeric.binary);
    // The !!binary tag already fixes the type, so the digits cannot be taken for an integer and
    // need no quotes.
    EXPECT_EQ(numeric.requestedStyle, ScalarStyle::Plain);

    const ScalarContent text = prepareScalarContent("caf\xC3\xA9");
    EXPECT_FALSE(text.binary);
    EXPECT_EQ(text.characters, std::u32string(U"caf\u00E9"));
}

// The name becomes part of the test's name, so it must be unique in the table and use only letters
// and digits.
struct FinalStyleCase {
    const char* name;
    ScalarStyle requested;
    ScalarAnalysis analysis;
    ScalarPosition position;
    ScalarStyle final;
};

class FinalStyleTest : public ::testing::TestWithParam<FinalStyleCase> {};

TEST_P(FinalStyleTest, ChoosesByRequestAnalysisAndPosition) {
    const FinalStyleCase& c = GetParam();
    EXPECT_EQ(chooseFinalStyle(c.requested, c.analysis, c.position), c.final);
}

// Hand-made analyses keep these cases independent of analyzeScalar.
constexpr ScalarAnalysis allAllowed{.plainAllowed = true, .singleQuotedAllowed = true, .literalAllowed = true};
constexpr ScalarAnalysis plainRefused{.plainAllowed = false, .singleQuotedAllowed = true, .literalAllowed = true};
constexpr ScalarAnalysis onlyDouble{.plainAllowed = false, .singleQuotedAllowed = false, .literalAllowed = false};
constexpr ScalarAnalysis literalOnly{.plainAllowed = false, .singleQuotedAllowed = false, .literalAllowed = true};

// A simple key must fit on one line, so a literal request there falls back to double quotes even
// though the characters allow it. A plain request tries single quotes before double, while a
// double-quoted request is kept even when everything is allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, FinalStyleTest,
    ::testing::Values(
        FinalStyleCase{"LiteralWhenAllowed", ScalarStyle::Literal, literalOnly, ScalarPosition::Ordinary, ScalarStyle::Literal},
        FinalStyleCase{"LiteralNeverAsSimpleKey", ScalarStyle::Literal, literalOnly, ScalarPosition::SimpleKey, ScalarStyle::DoubleQuoted},
        FinalStyleCase{"LiteralRefused", ScalarStyle::Literal, onlyDouble, ScalarPosition::Ordinary, ScalarStyle::DoubleQuoted},
        FinalStyleCase{"DoubleStays", ScalarStyle::DoubleQuoted, allAllowed, ScalarPosition::Ordinary, ScalarStyle::DoubleQuoted},
        FinalStyleCase{"PlainWhenAllowed", ScalarStyle::Plain, allAllowed, ScalarPosition::SimpleKey, ScalarStyle::Plain},
        FinalStyleCase{"SingleWhenPlainRefused", ScalarStyle::Plain, plainRefused, ScalarPosition::Ordinary, ScalarStyle::SingleQuoted},
        FinalStyleCase{"DoubleWhenBothRefused", ScalarStyle::Plain, onlyDouble, ScalarPosition::SimpleKey, ScalarStyle::DoubleQuoted}),
    [](const ::testing::TestParamInfo<FinalStyleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace compose::yaml
