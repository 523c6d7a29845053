#include <gtest/gtest.h>

#include <string>

#include "utf8_text.h"

namespace compose::yaml::roundtrip {
namespace {

// The oracle decides which texts must take the binary form; a lenient
// validator would let the writer's mistakes on these bytes pass.
TEST(RoundTripUtf8, AcceptsExactlyWellFormedSequences) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {std::string("a\0b", 3), true},
        {"\x7F", true},
        {"\xC2\x80", true},
        {"\xDF\xBF", true},
        {"\xE0\xA0\x80", true},
        {"\xED\x9F\xBF", true},           // U+D7FF, just below the surrogates
        {"\xEE\x80\x80", true},           // U+E000, just above them
        {"\xEF\xBB\xBF", true},           // U+FEFF is valid, only special
        {"\xF0\x90\x80\x80", true},
        {"\xF4\x8F\xBF\xBF", true},       // U+10FFFF
        {"\x80", false},
        {"\xC0\x80", false},              // overlong NUL
        {"\xC1\xBF", false},
        {"\xE0\x9F\xBF", false},          // overlong three-byte form
        {"\xED\xA0\x80", false},          // encoded surrogate
        {"\xF0\x8F\xBF\xBF", false},      // overlong four-byte form
        {"\xF4\x90\x80\x80", false},      // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC3", false},                  // cut short
        {"\xE2\x82", false},
        {"\xC3(", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << describeText(c.bytes);
}

TEST(RoundTripUtf8, DescribesEveryCharacterUnambiguously) {
    EXPECT_EQ(describeText("a b"), "\"a b\"");
    EXPECT_EQ(describeText(std::string("\0\t\n\\", 4)), "\"\\u0000\\u0009\\n\\\\\"");
    EXPECT_EQ(describeText("\xE2\x80\xA8\xF0\x9F\x98\x80\xFF"), "\"\\u2028\\U0001F600\\xFF\"");
    EXPECT_EQ(describeDocument("a: b\n  c\n"), "    |a: b\\n\n    |  c\\n\n");
    EXPECT_EQ(describeDocument("x"), "    |x\n    (no line feed at the end)\n");
}

}  // namespace
}  // namespace compose::yaml::roundtrip
