/*
 * Checks the two questions that decide whether a plain scalar would be misread: does a YAML reader
 * take the text for something other than a string, and is it a base-60 number. Each test walks a
 * list of texts that must all give the same answer and prints the text that failed. The accepting
 * and rejecting lists are built as near misses of each other, so a changed limit or pattern shows
 * up on one side.
 */
#include "compose/yaml/implicit_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace compose::yaml {
namespace {

// 2^1024 - 2^970, the smallest magnitude that rounds to infinity.
const std::string overflowThreshold =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977"
    "587207096330286416692887910946555547851940402630657488671505820681908902000708383676273854845"
    "817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559"
    "699508093042880177904174497792";
// Changes the final digit 2 to 1. The threshold lies halfway between the largest finite double and
// 2^1024 and the tie rounds up to infinity, so one less rounds down and stays finite. This
// constant is built from the one above and has to stay below it, since initialisation follows the
// order of definition.
const std::string belowOverflowThreshold =
    overflowThreshold.substr(0, overflowThreshold.size() - 1) + "1";

// Limits are tested at their last accepted value. A prefixed integer without a sign may fill 64
// bits (0xFFFFFFFFFFFFFFFF), while one with a sign must fit a signed 64-bit value, from -2^63 to
// 2^63-1. Underflow is accepted (1e-400), and .1e309 passes because it equals 1e308. Time zone
// offsets are not range-checked, as -99:99 shows.
TEST(ImplicitTypeTest, ReadsAsNonText) {
    for (const std::string& text : std::vector<std::string>{
             // reserved words
             "y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON",
             "n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF",
             "", "~", "null", "Null", "NULL", ".nan", ".NaN", ".NAN",
             ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf", "-.Inf", "-.INF",
             // fractions without integer digits
             ".5", ".5e3", ".5E-3", ".5_5", ".1_2e1_0", ".1e309",
             // decimal numbers, underscores deleted first
             "8080", "08", "+1", "-0", "1_000", "1e3", "1.5", "1.", "+.5", "-1.5E+3", "1e-400",
             "1__0", "+_1", "1_", "0e99999999999999999999", "1e308", "0.0000001e-5",
             // the largest finite magnitude, written out, and just below the threshold
             "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589"
             "558632766878171540458953514382464234321326889464182768467546703537516986049910576551282"
             "076245490090389328944075868508455133942304583236903222948165808559332123348274797826204"
             "144723168738177180919299881250404026184124858368",
             belowOverflowThreshold, "-" + belowOverflowThreshold,
             // prefixed integers
             "0x1F", "-0x10", "0o17", "0B101", "0X_ff", "0xFFFFFFFFFFFFFFFF",
             "0x00000000000000000000FF", "+0x7FFFFFFFFFFFFFFF", "-0x8000000000000000",
             "0b+101", "0b-1", "0b-1" + std::string(63, '0'), "0b+" + std::string(63, '1'),
             "0b" + std::string(64, '1'),
             // timestamps
             "2023-10-05", "2023-1-5", "2024-02-29", "2000-02-29", "2023-10-05T14:30:00Z",
             "2023-10-05t14:30:00.5+02:00", "2023-1-5 9:5:7", "2023-10-05   14:30:00",
             "2023-10-05T14:30:00,123456789-99:99", "0000-12-31", "2023",
         }) {
        EXPECT_TRUE(readsAsNonText(text)) << text;
    }
}

// Many entries are one step past an accepted text: .1e310 equals 1e309 and overflows, and
// +0x8000000000000000 is 2^63, one too many for a signed value. A sign after the prefix is taken
// only with a lower-case 0b, so 0B+1 and 0x+1 stay text. Dates follow the calendar: 1900 is no
// leap year, 2000 is.
TEST(ImplicitTypeTest, ReadsAsText) {
    for (const std::string& text : std::vector<std::string>{
             // other spellings of reserved words
             "oFF", "YeS", "nULL", ".nAn", "TRue", "<<", "web", "nginx:latest", "~~", "yes ",
             // broken fractions
             ".", ".5e", ".5.5", ".e5", "._5", ".5_", ".5_e1", ".5e_1", ".5__5", ".1e310",
             // not numbers, or too large
             "1e400", "123e45678901", "1.2.3", "1e", "1e+", "+", "-", "+-1", "1-", "8080 ", " 8080",
             "1,000", "0x1.8", overflowThreshold, "-" + overflowThreshold,
             // prefixed integers that do not fit or are malformed
             "0x", "0x1G", "0x10000000000000000", "0x1FFFFFFFFFFFFFFFF", "+0x8000000000000000",
             "-0x8000000000000001", "0o8", "0b2", "0B+1", "0b+", "0x+1", "00x1", "-0b-1",
             "0b+1" + std::string(63, '0'), "0b-1" + std::string(62, '0') + "1",
             "0b1" + std::string(64, '0'),
             // not timestamps
             "2023-02-29", "1900-02-29", "2023-04-31", "2023-13-01", "2023-00-10", "2023-10-00",
             "2023-10-05T14:30:00", "2023-10-05T24:00:00Z", "2023-10-05T14:60:00Z",
             "2023-10-05T14:30:60Z", "2023-10-05 14:30:00Z", "2023-10-05T14:30:00.Z",
             "2023-10-05T14:30:00+0200", "2023-10-05T14:30:00+2:00", "20231-10-05",
             "2023-", "2023-10", "2023-10-", "2023-100-05", "2023-10-005", "2023-10-05T",
             "2023-10-05 ", "2023-10-05x", "2023-10-05T14:30:00z",
             // first characters that are never tested
             "_1", "/1", ":1", " 1", "'1'", "\"1\"", "\xC2\xB2",
         }) {
        EXPECT_FALSE(readsAsNonText(text)) << text;
    }
}

// YAML 1.1 readers take such texts for numbers: 22:22, a common port mapping, would become 22 * 60
// + 22 = 1342. The first part may have many digits and underscores, and a fraction may follow the
// last part.
TEST(Base60Test, RecognisesSexagesimalNumbers) {
    for (const std::string& text : std::vector<std::string>{"12:30", "53:53", "22:22", "3000:30", "1:2", "-1:30", "+1:30",
                                   "190:20:30", "12:30:45.5", "1_2:30", "1:30.", "1:30._5", "0:0:0"}) {
        EXPECT_TRUE(isBase60Number(text)) << text;
    }
}

// Parts after the first have one or two digits and stay below 60, which is why 8080:80 is rejected
// while 3000:30 is not. Underscores are refused in those later parts and at the very start.
TEST(Base60Test, RejectsOtherColonTexts) {
    for (const std::string& text : std::vector<std::string>{"8080:80", "1:60", "1:2:", ":30", "0.0.0.0:8080", "1:2:345",
                                   "12:30 ", "_1:30", "1:3_0", "1:30.5a", "1::30", "12", "1:",
                                   "a:30", "+:30"}) {
        EXPECT_FALSE(isBase60Number(text)) << text;
    }
}

}  // namespace
}  // namespace compose::yaml
