/*
 * Checks how splitFields cuts a line at white space, including the non-ASCII kinds encoded in
 * UTF-8. Each test sends its lines through copyFields and compares the fields, first for ordinary
 * lines, then for single separators, lookalikes and broken byte sequences.
 */
#include <gtest/gtest.h>

#include "docker/fields.h"

namespace docker {
namespace {

// splitFields returns views, so they are copied into strings while line is still alive; some
// callers pass a temporary.
std::vector<std::string> copyFields(std::string_view line) {
    std::vector<std::string_view> fields = splitFields(line);
    return {fields.begin(), fields.end()};
}

TEST(SplitFields, SplitsAtRunsOfWhiteSpace) {
    // Blanks at either end give no empty field, and quotes do not group: "quoted value" becomes
    // two fields.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"   ", {}},
        {"a", {"a"}},
        {"a b c", {"a", "b", "c"}},
        {"  a  b\t\tc  ", {"a", "b", "c"}},
        {"a\tb\u00A0c", {"a", "b", "c"}},
        {"a\u3000b", {"a", "b"}},
        {"\"quoted value\"", {"\"quoted", "value\""}},
        {"é ü", {"é", "ü"}},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(copyFields(line), expected) << testing::PrintToString(line);
    }
}

TEST(SplitFields, SeparatesAtEveryWhiteSpaceCharacter) {
    const char* const whiteSpace[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002",
        "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029",
        "\u202F", "\u205F", "\u3000",
    };
    for (const char* space : whiteSpace) {
        EXPECT_EQ(copyFields(std::string("a") + space + "b"), (std::vector<std::string>{"a", "b"}))
            << testing::PrintToString(std::string(space));
    }
}

TEST(SplitFields, KeepsLookalikesAndInvalidBytesInsideTheField) {
    // Some literals are split before the b because \x takes in all hex digits that follow, and b
    // is one.
    const std::string cases[] = {
        "a\u200Bb",      // zero width space: not White_Space
        "a\u180Eb",      // Mongolian vowel separator: no longer White_Space
        "a\uFEFFb",      // byte order mark
        "a\xA0" "b",     // the second byte of U+00A0 alone
        "a\x85" "b",     // the second byte of U+0085 alone
        "a\xC0\xA0" "b",  // overlong form of a blank
        "a\xE3\x80" "b",  // U+3000 cut short
        "a\xED\xA0\x80" "b",  // an encoded surrogate
        "a\xFF" "b",
    };
    for (const std::string& line : cases) {
        EXPECT_EQ(copyFields(line), std::vector<std::string>{line}) << testing::PrintToString(line);
    }
}

TEST(SplitFields, AnInvalidByteDoesNotSwallowTheSpaceAfterIt) {
    // C2 opens a two-byte character, but the space after it is no continuation byte and must still
    // separate. E2 80 likewise must not take in the first byte of U+00A0.
    EXPECT_EQ(copyFields("a\xC2 b\xE2\x80\u00A0" "c"),
              (std::vector<std::string>{"a\xC2", "b\xE2\x80", "c"}));
}

}  // namespace
}  // namespace docker
