/*
 * Takes a text the writer left plain and the tag a YAML 1.1 resolver gave it, and names the known
 * reason for that difference, or returns nullopt when there is none. The tag picks the test:
 * timestamps go through a small left-to-right parser, integers and floats through range and
 * underscore tests. The parser's read helpers share the cursor at, which each moves past what it
 * consumed, so they must run in the order of the text. After a false return the cursor may stand
 * anywhere, and callers give up at once.
 */
#include "plain_divergence.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace compose::yaml::roundtrip {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one or two digits as a number; false when there are none or three.
bool readShortNumber(std::string_view text, size_t& at, int& value) {
    // The scan stops after a third digit, which is enough to tell that the run is too long: "123"
    // ends with digits at 3 and is refused, and value cannot overflow.
    size_t digits = 0;
    value = 0;
    while (at < text.size() && isDigit(text[at]) && digits < 3) {
        value = value * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    return digits == 1 || digits == 2;
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be 1 to 12, since it indexes the table. For 2023-02 the result is 28, for
// 2000-02 it is 29.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool readDate(std::string_view text, size_t& at) {
    // The year and its dash are read by fixed index, so five characters must be there first.
    if (text.size() < 5) return false;
    int year = 0;
    for (size_t i = 0; i < 4; ++i) {
        if (!isDigit(text[i])) return false;
        year = year * 10 + (text[i] - '0');
    }
    if (text[4] != '-') return false;
    at = 5;
    int month = 0;
    int day = 0;
    // The month range is settled here, before daysInMonth uses it as an index below.
    if (!readShortNumber(text, at, month) || month < 1 || month > 12) return false;
    if (at >= text.size() || text[at++] != '-') return false;
    return readShortNumber(text, at, day) && day >= 1 && day <= daysInMonth(year, month);
}

bool readTime(std::string_view text, size_t& at) {
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (!readShortNumber(text, at, hour) || hour > 23) return false;
    if (at >= text.size() || text[at++] != ':') return false;
    if (!readShortNumber(text, at, minute) || minute > 59) return false;
    if (at >= text.size() || text[at++] != ':') return false;
    if (!readShortNumber(text, at, second) || second > 59) return false;
    // A fraction mark needs at least one digit after it: "12:00:00.5" passes, "12:00:00." does
    // not.
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        const size_t fractionStart = ++at;
        while (at < text.size() && isDigit(text[at])) ++at;
        if (at == fractionStart) return false;
    }
    return true;
}

bool readZone(std::string_view text, size_t& at) {
    if (at < text.size() && text[at] == 'Z') {
        ++at;
        return true;
    }
    // The length test comes first, so the six characters of a form such as "+02:00" can be read by
    // index. "+02" is too short and fails here.
    if (at + 6 > text.size() || (text[at] != '+' && text[at] != '-')) return false;
    const std::string_view zone = text.substr(at + 1, 5);
    if (!isDigit(zone[0]) || !isDigit(zone[1]) || zone[2] != ':' || !isDigit(zone[3]) || !isDigit(zone[4])) {
        return false;
    }
    at += 6;
    return true;
}

// The timestamp forms the writer quotes: a date; a date, "T", a time and a
// zone; a date, blanks and a time without zone. Years are exactly four digits.
bool isWriterTimestamp(std::string_view text) {
    size_t at = 0;
    if (!readDate(text, at)) return false;
    if (at == text.size()) return true;
    if (text[at] == 'T' || text[at] == 't') {
        ++at;
        // Success needs the cursor at the very end, so text trailing a valid timestamp makes it no
        // writer timestamp.
        return readTime(text, at) && readZone(text, at) && at == text.size();
    }
    // Only spaces separate date and time here; a tab is refused. A zone after the time leaves
    // characters over and fails the end test.
    if (text[at] != ' ') return false;
    while (at < text.size() && text[at] == ' ') ++at;
    return readTime(text, at) && at == text.size();
}

std::string withoutUnderscores(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != '_') out += c;
    }
    return out;
}

// strtod stops at an underscore, so they are removed first. It returns infinity when the value is
// too large, as for "1.0e+999"; a value too small gives zero or a tiny number and does not count.
bool overflowsDouble(std::string_view text) {
    const std::string digits = withoutUnderscores(text);
    return std::isinf(std::strtod(digits.c_str(), nullptr));
}

// "0x"/"0b" integers (with optional sign): true when the digits after the
// prefix are missing or the value leaves the signed/unsigned 64-bit range.
bool isUnconvertiblePrefixedInteger(std::string_view text, bool& isPrefixed) {
    std::string digits = withoutUnderscores(text);
    char sign = 0;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        sign = digits[0];
        digits.erase(0, 1);
    }
    isPrefixed = digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'b');
    if (!isPrefixed) return false;
    const unsigned base = digits[1] == 'x' ? 16 : 2;
    // "0x_" has shrunk to "0x" by now, so nothing is left to convert.
    if (digits.size() == 2) return true;
    std::uint64_t value = 0;
    for (size_t i = 2; i < digits.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(digits[i])));
        const unsigned digit = isDigit(c) ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
        // Tested before the multiplication, which would otherwise wrap around. After sixteen
        // hexadecimal f digits value is UINT64_MAX, and any seventeenth digit is caught here.
        if (value > (UINT64_MAX - digit) / base) return true;
        value = value * base + digit;
    }
    // A sign selects the signed range: "0x8000000000000000" fits without a sign and with a minus,
    // but is one too large with a plus.
    if (sign == '+') return value > static_cast<std::uint64_t>(INT64_MAX);
    if (sign == '-') return value > static_cast<std::uint64_t>(INT64_MAX) + 1;
    return false;
}

// A leading-dot fraction with an underscore that does not stand alone
// between two digits.
bool hasStrayUnderscoreInDotFraction(std::string_view text) {
    if (text.empty() || text[0] != '.') return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '_') continue;
        const bool betweenDigits = i > 0 && i + 1 < text.size() && isDigit(text[i - 1]) && isDigit(text[i + 1]);
        // In ".5_0" the underscore has a digit on both sides and passes; in ".5__0" the first one
        // is followed by another underscore and is reported.
        if (!betweenDigits) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> explainDeliberatePlain(std::string_view text, std::string_view yaml11Tag) {
    if (yaml11Tag == "tag:yaml.org,2002:merge") return "YAML 1.1 merge key";
    if (yaml11Tag == "tag:yaml.org,2002:value") return "YAML 1.1 value key";
    if (yaml11Tag == "tag:yaml.org,2002:timestamp") {
        if (!isWriterTimestamp(text)) return "timestamp form outside the writer's timestamps";
        return std::nullopt;
    }
    if (yaml11Tag == "tag:yaml.org,2002:int") {
        bool isPrefixed = false;
        if (isUnconvertiblePrefixedInteger(text, isPrefixed)) return "prefixed integer without digits or beyond 64 bits";
        // Prefixed integers had their own range test above. Texts with a colon are skipped because
        // strtod would read only the part before it.
        if (!isPrefixed && text.find(':') == std::string_view::npos && overflowsDouble(text)) {
            return "decimal integer beyond double precision";
        }
        return std::nullopt;
    }
    if (yaml11Tag == "tag:yaml.org,2002:float") {
        if (hasStrayUnderscoreInDotFraction(text)) return "leading-dot fraction with a stray underscore";
        // These letters occur in the infinity and not-a-number spellings but in no numeral the
        // float rule admits, so those words skip the overflow test.
        const bool isWord = text.find_first_of("iInN") != std::string_view::npos;
        if (!isWord && text.find(':') == std::string_view::npos && overflowsDouble(text)) {
            return "float beyond double precision";
        }
        return std::nullopt;
    }
    // Other tags, such as those for booleans and null, have no accepted reason.
    return std::nullopt;
}

}  // namespace compose::yaml::roundtrip
