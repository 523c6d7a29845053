/*
 * Checks the Base64 helpers from both sides: a table fixes which texts decode and which are
 * refused, and a loop encodes byte strings of growing length, compares the predicted size and
 * decodes them again.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base64_text.h"
#include "utf8_text.h"

namespace compose::yaml::roundtrip {
namespace {

TEST(RoundTripBase64, DecodesOnlyCanonicalEncodings) {
    struct Case {
        std::string text;
        // An empty string here is a successful decode to no bytes, while nullopt is a refusal.
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"", ""},
        {"//4=", "\xFF\xFE"},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9v\nYmFy\n", "foobar"},       // the lines of a literal block
        {"/3h4\n", "\xFFxx"},
        {"//5=", std::nullopt},           // spare bits set: another encoder's output
        {"Zh==", std::nullopt},
        {"Zg=", std::nullopt},
        {"Z===", std::nullopt},
        {"Zg==Zg==", std::nullopt},       // padding before the end
        {"Zm9 v", std::nullopt},
        {"Zm9-", std::nullopt},           // URL alphabet
        {"Zm9v\r\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << describeText(c.text);
}

TEST(RoundTripBase64, EncodingDecodesBackForEveryLength) {
    std::string bytes;
    for (int length = 0; length < 70; ++length) {
        const std::string text = encodeBase64(bytes);
        EXPECT_EQ(text.size(), base64Length(bytes.size()));
        EXPECT_EQ(decodeBase64(text), bytes) << length;
        // The appended byte starts at 0xFF and drops by 7, wrapping from 0x03 to 0xFC, so high and
        // low bytes meet each padding length.
        bytes += static_cast<char>(0xFF - 7 * length);
    }
    EXPECT_EQ(encodeBase64("\xFF\xFE"), "//4=");
}

}  // namespace
}  // namespace compose::yaml::roundtrip
