/*
 * Checks that WTF-8 and UTF-16 convert into each other without losing lone surrogates. Tables of
 * hand-written cases fix the exact result in each direction. The round-trip tests then run both
 * converters one after the other over large sets of generated input, using the strict UTF-8
 * decoder as a second opinion wherever the text is well-formed.
 */
#include "text/wtf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/utf8.h"

namespace text {
namespace {

std::u16string unitsOf(std::initializer_list<char16_t> units) { return std::u16string(units); }

constexpr char16_t kReplacement = 0xFFFD;

struct DecodingCase {
    const char* name;
    std::string bytes;
    std::u16string units;
};

TEST(ConvertWtf8ToUtf16, DecodesEveryByteString) {
    // A sequence that is valid as far as it goes becomes one replacement: E6 97 gives one. A
    // second byte the lead does not allow ends the sequence at once, so in E0 80 AF the E0, the 80
    // and the AF are each replaced, giving three.
    const DecodingCase cases[] = {
        {"empty", "", u""},
        {"ascii with a NUL byte", std::string("a\0b", 3), unitsOf({u'a', 0, u'b'})},
        {"every sequence length", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x90\xB3", u"a\u00E9\u65E5\U0001F433"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone high surrogate", "\xED\xA0\x80", unitsOf({0xD800})},
        {"lone low surrogate", "\xED\xBF\xBF", unitsOf({0xDFFF})},
        {"lone surrogate inside a name", "lone\xED\xA0\x80x.yml", unitsOf({u'l', u'o', u'n', u'e', 0xD800, u'x', u'.', u'y', u'm', u'l'})},
        {"low before high stays two lone units", "\xED\xB0\xB3\xED\xA0\xBD", unitsOf({0xDC33, 0xD83D})},
        {"high and low written apart make their pair", "\xED\xA0\xBD\xED\xB0\xB3", u"\U0001F433"},
        {"byte that never begins a sequence", "a\xFF" "b", unitsOf({u'a', kReplacement, u'b'})},
        {"stray continuation byte", "\x80", unitsOf({kReplacement})},
        {"cut sequence is one replacement", "\xE6\x97", unitsOf({kReplacement})},
        {"cut sequence before a letter", "\xF0\x9F\x90" "b", unitsOf({kReplacement, u'b'})},
        {"cut surrogate form", "\xED\xA0", unitsOf({kReplacement})},
        {"byte that breaks a sequence starts afresh", "\xE6\xC3\xA9", unitsOf({kReplacement, 0x00E9})},
        {"C0 and C1 never begin a sequence", "\xC0\xAF\xC1\xBF", unitsOf({kReplacement, kReplacement, kReplacement, kReplacement})},
        {"overlong three-byte form", "\xE0\x80\xAF", unitsOf({kReplacement, kReplacement, kReplacement})},
        {"overlong four-byte form", "\xF0\x80\x80\xAF", unitsOf({kReplacement, kReplacement, kReplacement, kReplacement})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", unitsOf({kReplacement, kReplacement, kReplacement, kReplacement})},
        {"F5 never begins a sequence", "\xF5\x80", unitsOf({kReplacement, kReplacement})},
    };
    for (const DecodingCase& testCase : cases) {
        EXPECT_EQ(convertWtf8ToUtf16(testCase.bytes), testCase.units) << testCase.name;
    }
}

struct EncodingCase {
    const char* name;
    std::u16string units;
    std::string bytes;
};

TEST(ConvertUtf16ToWtf8, EncodesEveryUnitSequence) {
    // In the two-highs case the first D83D is followed by another high, so it is written alone as
    // ED A0 BD; the second joins DC33 to make U+1F433, F0 9F 90 B3.
    const EncodingCase cases[] = {
        {"empty", u"", ""},
        {"every sequence length", u"a\u00E9\u65E5\U0001F433", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x90\xB3"},
        {"lone high surrogate at the end", unitsOf({u'x', 0xD800}), "x\xED\xA0\x80"},
        {"lone low surrogate at the start", unitsOf({0xDFFF, u'x'}), "\xED\xBF\xBF" "x"},
        {"low before high", unitsOf({0xDC33, 0xD83D}), "\xED\xB0\xB3\xED\xA0\xBD"},
        {"two highs then a low: one lone, one pair", unitsOf({0xD83D, 0xD83D, 0xDC33}), "\xED\xA0\xBD\xF0\x9F\x90\xB3"},
        {"U+FFFD itself", unitsOf({kReplacement}), "\xEF\xBF\xBD"},
    };
    for (const EncodingCase& testCase : cases) {
        EXPECT_EQ(convertUtf16ToWtf8(testCase.units), testCase.bytes) << testCase.name;
    }
}

bool holdsLoneSurrogate(std::u16string_view units) {
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
            units[at + 1] <= 0xDFFF) {
            // Steps over the low half of a pair, which the next round would otherwise report as
            // lone.
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// Every UTF-16 text must come back unit for unit, and well-formed text must
// be plain UTF-8 that the strict decoder accepts.
void expectRoundTrip(const std::u16string& units) {
    const std::string bytes = convertUtf16ToWtf8(units);
    // A failed ASSERT leaves only this helper, so the calling loops go on to their next text.
    ASSERT_EQ(convertWtf8ToUtf16(bytes), units) << testing::PrintToString(bytes);
    if (!holdsLoneSurrogate(units)) {
        ASSERT_TRUE(decodeUtf8(bytes).has_value()) << testing::PrintToString(bytes);
    }
}

TEST(Wtf8RoundTrip, EveryUnitAlone) {
    // The counter is wider than a unit: a char16_t would wrap from FFFF to 0 and never end the
    // loop.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) expectRoundTrip(std::u16string(1, static_cast<char16_t>(unit)));
}

// Up to four units drawn from the edges of every encoded length and of both
// surrogate halves, in every order.
TEST(Wtf8RoundTrip, EverySequenceOfUpToFourEdgeUnits) {
    const std::vector<char16_t> edges = {0x0000, 0x0041, 0x007F, 0x0080, 0x07FF, 0x0800, 0xD7FF,
                                         0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
    // Each round extends all strings of the previous length by each edge unit, so 14 edges give 14
    // + 196 + 2744 + 38416 = 41370 texts.
    std::vector<std::u16string> shorter = {u""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::u16string> longer;
        for (const std::u16string& prefix : shorter) {
            for (char16_t unit : edges) {
                longer.push_back(prefix + unit);
                expectRoundTrip(longer.back());
            }
        }
        shorter = std::move(longer);
    }
}

// Works out the expected units without the converter under test. For U+1F433 the offset is F433:
// its upper bits 3D give D83D, its low ten bits 33 give DC33.
std::u16string encodeAsUtf16(const std::u32string& codePoints) {
    std::u16string units;
    for (char32_t codePoint : codePoints) {
        if (codePoint < 0x10000) {
            units.push_back(static_cast<char16_t>(codePoint));
        } else {
            units.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
        }
    }
    return units;
}

// Whatever the bytes, their decoding encodes to bytes that decode to it
// again; where they are UTF-8, it is what the strict decoder reads.
TEST(Wtf8RoundTrip, EveryByteStringOfUpToTwoBytesDecodesStably) {
    for (unsigned first = 0; first < 256; ++first) {
        // The value -1 stands for no second byte, so the one-byte strings are covered too.
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes.push_back(static_cast<char>(second));
            const std::u16string units = convertWtf8ToUtf16(bytes);
            ASSERT_FALSE(units.empty()) << testing::PrintToString(bytes);
            // Units are compared, not bytes: a bad byte such as FF comes back as EF BF BD, yet
            // both decode to U+FFFD.
            ASSERT_EQ(convertWtf8ToUtf16(convertUtf16ToWtf8(units)), units) << testing::PrintToString(bytes);
            if (std::optional<std::u32string> strict = decodeUtf8(bytes)) {
                ASSERT_EQ(units, encodeAsUtf16(*strict)) << testing::PrintToString(bytes);
            }
        }
    }
}

}  // namespace
}  // namespace text
