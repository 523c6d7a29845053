#include "compose/yaml/implicit_type.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace compose::yaml {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSign(char c) { return c == '+' || c == '-'; }

constexpr std::string_view reservedWords[] = {
    // booleans
    "y", "Y", "yes", "Yes", "YES", "true", "True", "TRUE", "on", "On", "ON",
    "n", "N", "no", "No", "NO", "false", "False", "FALSE", "off", "Off", "OFF",
    // nulls
    "", "~", "null", "Null", "NULL",
    // special floats
    ".nan", ".NaN", ".NAN",
    ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF",
    "-.inf", "-.Inf", "-.INF",
};

constexpr std::size_t longestReservedWord =
    std::max_element(std::begin(reservedWords), std::end(reservedWords),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

bool isReservedWord(std::string_view text) {
    // Most texts are longer than any reserved word; they need no comparing.
    if (text.size() > longestReservedWord) return false;
    return std::find(std::begin(reservedWords), std::end(reservedWords), text) !=
           std::end(reservedWords);
}

std::string removeUnderscores(std::string_view text) {
    std::string result(text);
    std::erase(result, '_');
    return result;
}

// A small cursor over ASCII text for the hand-written matchers below.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool atEnd() const { return at_ == text_.size(); }
    char peek() const { return atEnd() ? '\0' : text_[at_]; }
    char peekAt(std::size_t ahead) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    void advance(std::size_t count = 1) { at_ += count; }
    bool accept(char c) {
        if (peek() != c || atEnd()) return false;
        ++at_;
        return true;
    }
    bool acceptSign() {
        if (!isSign(peek())) return false;
        ++at_;
        return true;
    }
    // Reads the run of ASCII digits here and returns its length.
    std::size_t skipDigits() {
        const std::size_t start = at_;
        while (isDigit(peek())) ++at_;
        return at_ - start;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// 2^1024 - 2^970: the smallest magnitude that rounds (to nearest, ties to
// even) beyond the largest finite double.
constexpr std::string_view doubleOverflowThreshold =
    "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096330286416692887910946555547851940402630657488671"
    "505820681908902000708383676273854845817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497792";
constexpr long long thresholdIntegerDigits = 309;
static_assert(doubleOverflowThreshold.size() == thresholdIntegerDigits);

// Whether a decimal number (sign, digits, point, exponent; no underscores)
// rounds to an infinite double. Decided on the digits themselves, so it is
// exact and independent of the C library's locale and range reporting; an
// underflow to zero or a subnormal value is not an overflow.
bool overflowsDouble(std::string_view number) {
    Cursor cursor(number);
    cursor.acceptSign();

    std::string significand;  // digits from the first nonzero one on
    // Decimal exponent of the value written as 0.significand x 10^exponent.
    long long exponent = 0;
    while (isDigit(cursor.peek())) {
        const char digit = cursor.peek();
        cursor.advance();
        if (significand.empty() && digit == '0') continue;
        significand.push_back(digit);
        ++exponent;
    }
    if (cursor.accept('.')) {
        while (isDigit(cursor.peek())) {
            const char digit = cursor.peek();
            cursor.advance();
            if (significand.empty() && digit == '0') {
                --exponent;
                continue;
            }
            significand.push_back(digit);
        }
    }
    if (significand.empty()) return false;

    if (cursor.accept('e') || cursor.accept('E')) {
        const bool negative = cursor.peek() == '-';
        cursor.acceptSign();
        // Saturate: anything this large over- or underflows either way.
        constexpr long long saturation = 1'000'000'000'000LL;
        long long written = 0;
        while (isDigit(cursor.peek())) {
            if (written < saturation) written = written * 10 + (cursor.peek() - '0');
            cursor.advance();
        }
        exponent += negative ? -written : written;
    }

    if (exponent != thresholdIntegerDigits) return exponent > thresholdIntegerDigits;
    const std::size_t length = std::max(significand.size(), doubleOverflowThreshold.size());
    for (std::size_t i = 0; i < length; ++i) {
        const char mine = i < significand.size() ? significand[i] : '0';
        const char limit = i < doubleOverflowThreshold.size() ? doubleOverflowThreshold[i] : '0';
        if (mine != limit) return mine > limit;
    }
    return true;  // exactly halfway: ties to even round up to 2^1024
}

// One or more digits, with single underscores allowed between two digits.
bool skipDigitsWithSeparators(Cursor& cursor) {
    if (!isDigit(cursor.peek())) return false;
    cursor.advance();
    for (;;) {
        if (isDigit(cursor.peek())) {
            cursor.advance();
        } else if (cursor.peek() == '_' && isDigit(cursor.peekAt(1))) {
            cursor.advance(2);
        } else {
            return true;
        }
    }
}

// ".5", ".5_5", ".5e3", ".5E-3": a fraction without integer digits.
bool isDotFraction(std::string_view text) {
    Cursor cursor(text);
    if (!cursor.accept('.')) return false;
    if (!skipDigitsWithSeparators(cursor)) return false;
    if (cursor.accept('e') || cursor.accept('E')) {
        cursor.acceptSign();
        if (!skipDigitsWithSeparators(cursor)) return false;
    }
    if (!cursor.atEnd()) return false;
    return !overflowsDouble(removeUnderscores(text));
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? and a finite value.
bool isDecimalNumber(std::string_view text) {
    Cursor cursor(text);
    cursor.acceptSign();
    if (cursor.accept('.')) {
        if (cursor.skipDigits() == 0) return false;
    } else {
        if (cursor.skipDigits() == 0) return false;
        if (cursor.accept('.')) cursor.skipDigits();
    }
    if (cursor.accept('e') || cursor.accept('E')) {
        cursor.acceptSign();
        if (cursor.skipDigits() == 0) return false;
    }
    return cursor.atEnd() && !overflowsDouble(text);
}

int parseDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Whether digits in the given base form a value that fits the range that the
// sign allows: unsigned 64-bit without a sign, signed 64-bit with one.
bool fitsInteger(std::string_view digits, int base, char sign) {
    if (digits.empty()) return false;
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    if (sign == '+') limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (sign == '-') limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = parseDigitValue(c);
        if (digit >= base) return false;
        const auto udigit = static_cast<std::uint64_t>(digit);
        const auto ubase = static_cast<std::uint64_t>(base);
        if (value > (limit - udigit) / ubase) return false;
        value = value * ubase + udigit;
    }
    return true;
}

int findBaseOfPrefix(char letter) {
    switch (letter) {
        case 'x': case 'X': return 16;
        case 'o': case 'O': return 8;
        case 'b': case 'B': return 2;
        default: return 0;
    }
}

// "0x1F", "-0o17", "+0B101" (underscores already removed).
bool isPrefixedInteger(std::string_view text) {
    char sign = '\0';
    if (!text.empty() && isSign(text[0])) {
        sign = text[0];
        text.remove_prefix(1);
    }
    if (text.size() < 3 || text[0] != '0') return false;
    const int base = findBaseOfPrefix(text[1]);
    return base != 0 && fitsInteger(text.substr(2), base, sign);
}

// "0b+101", "0b-1": a binary number with its sign after the prefix.
bool isBinaryWithInnerSign(std::string_view text) {
    if (text.size() < 4 || text.substr(0, 2) != "0b" || !isSign(text[2])) return false;
    return fitsInteger(text.substr(3), 2, text[2]);
}

// One or two digits with a value in [low, high].
bool readSmallNumber(Cursor& cursor, int low, int high, int& value) {
    if (!isDigit(cursor.peek())) return false;
    value = cursor.peek() - '0';
    cursor.advance();
    if (isDigit(cursor.peek())) {
        value = value * 10 + (cursor.peek() - '0');
        cursor.advance();
    }
    return value >= low && value <= high;
}

int countDaysInMonth(int year, int month) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool readTime(Cursor& cursor) {
    int unused = 0;
    if (!readSmallNumber(cursor, 0, 23, unused) || !cursor.accept(':')) return false;
    if (!readSmallNumber(cursor, 0, 59, unused) || !cursor.accept(':')) return false;
    if (!readSmallNumber(cursor, 0, 59, unused)) return false;
    if (cursor.accept('.') || cursor.accept(',')) {
        if (cursor.skipDigits() == 0) return false;
    }
    return true;
}

bool readZone(Cursor& cursor) {
    if (cursor.accept('Z')) return true;
    if (!cursor.acceptSign()) return false;
    if (cursor.skipDigits() != 2 || !cursor.accept(':')) return false;
    return cursor.skipDigits() == 2;
}

// "2023-10-05", "2023-10-05T14:30:00Z", "2023-1-5 9:5:7".
bool isTimestamp(std::string_view text) {
    Cursor cursor(text);
    if (cursor.skipDigits() != 4) return false;
    const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    if (!cursor.accept('-')) return false;
    int month = 0;
    int day = 0;
    if (!readSmallNumber(cursor, 1, 12, month) || !cursor.accept('-')) return false;
    if (!readSmallNumber(cursor, 1, countDaysInMonth(year, month), day)) return false;
    if (cursor.atEnd()) return true;
    if (cursor.accept('T') || cursor.accept('t')) {
        return readTime(cursor) && readZone(cursor) && cursor.atEnd();
    }
    if (!cursor.accept(' ')) return false;
    while (cursor.accept(' ')) {
    }
    return readTime(cursor) && cursor.atEnd();
}

}  // namespace

bool readsAsNonText(std::string_view text) {
    if (isReservedWord(text)) return true;
    const char first = text.front();  // the empty text is reserved
    if (first == '.') return isDotFraction(text);
    if (!isDigit(first) && !isSign(first)) return false;
    if (isTimestamp(text)) return true;
    const std::string bare = removeUnderscores(text);
    return isDecimalNumber(bare) || isPrefixedInteger(bare) || isBinaryWithInnerSign(bare);
}

bool isBase60Number(std::string_view text) {
    // [-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+(?:\.[0-9_]*)?
    Cursor cursor(text);
    cursor.acceptSign();
    if (!isDigit(cursor.peek())) return false;
    while (isDigit(cursor.peek()) || cursor.peek() == '_') cursor.advance();
    int groups = 0;
    while (cursor.accept(':')) {
        const char firstDigit = cursor.peek();
        const std::size_t length = cursor.skipDigits();
        if (length == 0 || length > 2 || (length == 2 && firstDigit > '5')) return false;
        ++groups;
    }
    if (groups == 0) return false;
    if (cursor.accept('.')) {
        while (isDigit(cursor.peek()) || cursor.peek() == '_') cursor.advance();
    }
    return cursor.atEnd();
}

}  // namespace compose::yaml
