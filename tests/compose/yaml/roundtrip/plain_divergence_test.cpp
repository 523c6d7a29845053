/*
 * Checks which texts may be left plain although the YAML 1.1 resolver gives them a type other than
 * string. Each table row is resolved first, and the tag is passed with the text to
 * explainDeliberatePlain, whose optional answer counts as permission when it holds a value.
 */
#include <gtest/gtest.h>

#include <string>

#include "plain_divergence.h"
#include "utf8_text.h"
#include "yaml11_resolver.h"

namespace compose::yaml::roundtrip {
namespace {

// The allowance must stay narrow: each near neighbour of an allowed text
// that the writer has to quote is listed as not allowed.
TEST(RoundTripPlainDivergence, AllowsOnlyTheWritersDeliberatelyPlainTexts) {
    struct Case {
        std::string text;
        bool allowed;
    };
    // Neighbouring rows sit on either side of a limit: 1900 is no leap year but 2000 is, so of the
    // two only 1900-02-29 is allowed. Unsigned hexadecimal may fill 64 bits, while signed forms
    // must stay within -2^63 to 2^63-1, so +0x7FFFFFFFFFFFFFFF needs quotes and
    // +0x8000000000000000 does not.
    const Case cases[] = {
        {"<<", true},
        {"=", true},
        {"2023-02-29", true},
        {"2024-02-29", false},
        {"1900-02-29", true},
        {"2000-02-29", false},
        {"2023-13-01", true},
        {"2023-10-05", false},
        {"2023-10-05T14:30:00", true},
        {"2023-10-05T14:30:00Z", false},
        {"2023-10-05t14:30:00.5+02:00", false},
        {"2023-10-05T14:30:00+02", true},
        {"2023-10-05T14:30:00 Z", true},
        {"2023-10-05T24:00:00Z", true},
        {"2023-10-05 14:30:00", false},
        {"2023-10-05  14:30:00", false},
        {"2001-12-14 21:59:43.10 -5", true},
        {"2023-10-05 14:30:00 +01:00", true},
        {"0x_", true},
        {"0b_", true},
        {"0x1F", false},
        {"0xFFFFFFFFFFFFFFFF", false},
        {"0x1FFFFFFFFFFFFFFFF", true},
        {"+0x7FFFFFFFFFFFFFFF", false},
        {"+0x8000000000000000", true},
        {"-0x8000000000000000", false},
        {"-0x8000000000000001", true},
        {"99999999999999999999", false},
        {"1" + std::string(400, '0'), true},
        {"1.5e+300", false},
        {"1.5e+400", true},
        {".5e+400", true},
        {".5_5", false},
        {".5_", true},
        {".5__5", true},
        {".5_e+1", true},
        {".inf", false},
        {"190:20:30", false},
        {"1:30.5", false},
        {"yes", false},
        {"~", false},
        {"8080", false},
    };
    const Yaml11Resolver resolver;
    for (const auto& c : cases) {
        const auto tag = resolver.resolvePlain(c.text);
        // A row that resolves to a string would make the next check meaningless, so it ends the
        // test.
        ASSERT_NE(tag, kStringTag) << describeText(c.text) << " is no YAML 1.1 type at all";
        EXPECT_EQ(explainDeliberatePlain(c.text, tag).has_value(), c.allowed) << describeText(c.text);
    }
}

}  // namespace
}  // namespace compose::yaml::roundtrip
