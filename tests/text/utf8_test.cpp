/*
 * Checks the UTF-8 converters against byte strings written out by hand. The strict decoder must
 * give the exact code points or no value at all, while the lenient one must give text for the same
 * kind of bad input. The encoder is checked apart, by appending code points to one string.
 */
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace text {
namespace {

TEST(Utf8Test, DecodesWellFormedSequencesOfEveryLength) {
    const auto decoded = decodeUtf8("a\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, std::u32string(U"a\u00E9\u2028\U0001F600\U0010FFFF"));
    EXPECT_EQ(decodeUtf8(""), std::u32string());
    EXPECT_EQ(decodeUtf8(std::string("\0", 1)), std::u32string(1, U'\0'));
}

TEST(Utf8Test, RejectsMalformedSequences) {
    for (const std::string bytes : {
             "\x80",              // stray continuation
             "\xC3",              // truncated
             "\xE2\x80",          // truncated
             "\xC0\xAF",          // C0 never begins a sequence
             "\xC1\xBF",          // overlong two-byte form
             "\xE0\x80\xAF",      // overlong three-byte form
             "\xF0\x80\x80\xAF",  // overlong four-byte form
             "\xED\xA0\x80",      // encoded surrogate
             "\xF4\x90\x80\x80",  // above U+10FFFF
             "\xF5\x80\x80\x80",  // F5 never begins a sequence
             "\xFF",
             "a\xC3(",
         }) {
        EXPECT_FALSE(decodeUtf8(bytes).has_value()) << ::testing::PrintToString(bytes);
    }
}

TEST(Utf8Test, LenientDecodingReplacesEachBadByte) {
    // The literal is split because "\xFFb" would take the b as one more hex digit.
    EXPECT_EQ(decodeUtf8Lenient("a\xFF" "b"), std::u32string(U"a\uFFFDb"));
    // Replacement goes by byte, not by sequence: the cut E2 80 gives two U+FFFD.
    EXPECT_EQ(decodeUtf8Lenient("\xE2\x80" "b"), std::u32string(U"\uFFFD\uFFFDb"));
    EXPECT_EQ(decodeUtf8Lenient("\xED\xA0\x80"), std::u32string(U"\uFFFD\uFFFD\uFFFD"));
    EXPECT_EQ(decodeUtf8Lenient("\xC3\xA9"), std::u32string(U"\u00E9"));
}

TEST(Utf8Test, EncodesEveryLength) {
    std::string out;
    for (char32_t c : U"a\u00E9\u20AC\U0001F600") {
        // The loop also visits the literal's terminating zero, which would append a NUL byte.
        if (c != 0) appendUtf8(out, c);
    }
    EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace text
