/*
 * Produces texts chosen to trouble a YAML writer: words and numbers that a reader would type,
 * syntax characters, odd line breaks, long lines and broken UTF-8. next picks one of six
 * strategies by weight, and nextKey mostly reuses it but sometimes pads a key to around the
 * simple-key limit. atom draws a whole entry from a table, fragment widens that to single
 * characters and words, and the other strategies join such pieces. The draws come from prng_, so
 * adding a table entry or reordering draws changes the texts that follow from a given seed.
 */
#include "text_generator.h"

#include <array>
#include <string_view>

#include "utf8_text.h"

namespace compose::yaml::roundtrip {

namespace {

using namespace std::string_view_literals;

// Words that resolve to booleans, nulls and special floats in some case, and
// their near misses in other cases.
constexpr std::array kReservedWords = {
    "y"sv,     "Y"sv,     "yes"sv,   "Yes"sv,   "YES"sv,   "yEs"sv,   "YeS"sv,   "n"sv,     "N"sv,
    "no"sv,    "No"sv,    "NO"sv,    "nO"sv,    "true"sv,  "True"sv,  "TRUE"sv,  "tRUE"sv,  "false"sv,
    "False"sv, "FALSE"sv, "fAlse"sv, "on"sv,    "On"sv,    "ON"sv,    "oN"sv,    "off"sv,   "Off"sv,
    "OFF"sv,   "oFF"sv,   "null"sv,  "Null"sv,  "NULL"sv,  "nULL"sv,  "~"sv,     ".nan"sv,  ".NaN"sv,
    ".NAN"sv,  ".nAn"sv,  ".inf"sv,  ".Inf"sv,  ".INF"sv,  "+.inf"sv, "-.Inf"sv, "+.INF"sv, "-.inf"sv,
    ".iNf"sv,  "<<"sv,    "="sv,     "nan"sv,   "inf"sv,   "-inf"sv,  "None"sv,  "nil"sv,   ""sv,
};

// Near misses such as 0x1G and 1.2.3 stand beside values at the edges of 64 bits and of a double:
// 18446744073709551616 is 2^64, -9223372036854775809 is one below -2^63, and 1e400 is too large
// for a double. The last two entries use digits outside ASCII, which YAML does not count as
// digits.
constexpr std::array kNumbers = {
    "0"sv,       "00"sv,       "08"sv,        "8080"sv,       "-0"sv,         "+1"sv,          "1_000"sv,
    "1__0"sv,    "_1"sv,       "1_"sv,        "1e3"sv,        "1E-3"sv,       "1e400"sv,       "1.5e+400"sv,
    "-1.0e+309"sv, "123e45678901"sv, "1.5"sv, "1."sv,         "+.5"sv,        "-.5"sv,         ".5"sv,
    ".5e3"sv,    ".5E-3"sv,    ".5_5"sv,      "._5"sv,        ".5_"sv,        ".5__5"sv,       ".5_e+1"sv,
    "."sv,       ".5e"sv,      ".5.5"sv,      ".e5"sv,        "1.2.3"sv,      "0x1F"sv,        "0X1f"sv,
    "-0x10"sv,   "+0x7FFFFFFFFFFFFFFF"sv,     "+0x8000000000000000"sv,        "-0x8000000000000000"sv,
    "-0x8000000000000001"sv,  "0xFFFFFFFFFFFFFFFF"sv, "0x1FFFFFFFFFFFFFFFF"sv, "0x"sv,  "0x_"sv,
    "0x1G"sv,    "0x_1_F"sv,   "0o17"sv,      "0O7"sv,        "0o8"sv,        "0b101"sv,       "0B101"sv,
    "0b+101"sv,  "0b-1"sv,     "0b2"sv,       "0b_"sv,        "+0b1"sv,       "017"sv,         "0777"sv,
    "09"sv,      "0_8"sv,      "1e"sv,        "1e+"sv,        "3.14159"sv,    "6.02e+23"sv,    "-1e-400"sv,
    "1e-400"sv,  "99999999999999999999"sv,    "18446744073709551616"sv,       "-9223372036854775809"sv,
    "1_0.5_0"sv, "1._"sv,      "1,000"sv,     "1 000"sv,      "0.0.0.0"sv,    "127.0.0.1"sv,   "1.0.0-rc1"sv,
    "+"sv,       "-"sv,        "+-1"sv,       "--1"sv,        "1-"sv,         "٣"sv,           "１２"sv,
};

// YAML 1.1 reads digits joined by colons as base 60, so an unquoted 22:22 becomes 22 * 60 + 22 =
// 1342. Entries such as 1:60 and 9:99 break the rule that later places stay below 60, and ports
// with an address or a protocol only resemble the form.
constexpr std::array kTimes = {
    "12:30"sv,    "22:22"sv,     "53:53"sv,     "1:2"sv,        "-1:30"sv,      "+1:30"sv,       "190:20:30"sv,
    "12:30:45.5"sv, "12:30:45."sv, "1:60"sv,    "1:2:"sv,       ":30"sv,        "8080:80"sv,     "0.0.0.0:8080"sv,
    "3000:30"sv,  "0:30"sv,      "1_0:30"sv,    "00:00"sv,      "24:00"sv,      "127.0.0.1:5432:5432"sv,
    "[::1]:8080:80"sv, "1:30.5"sv, "1:30:59.9_9"sv, "01:02"sv,  "9:99"sv,       "1::2"sv,        "1:2:3:4:5"sv,
    "5353:53/udp"sv, "80/tcp"sv,
};

// Real days stand beside days the calendar lacks, such as 2023-02-29, and the timestamps vary in
// separator, fraction, digit count and zone, since a text can have the shape of a timestamp and
// still name no moment.
constexpr std::array kDates = {
    "2023-10-05"sv, "2023-1-5"sv, "2024-02-29"sv, "2023-02-29"sv, "2000-02-29"sv, "1900-02-29"sv,
    "2023-13-01"sv, "2023-00-10"sv, "2023-10-00"sv, "2023-10-32"sv, "2023-10-05T14:30:00Z"sv,
    "2023-10-05t14:30:00.5+02:00"sv, "2023-1-5 9:5:7"sv, "2023-10-05 14:30:00"sv, "2023-10-05T14:30:00"sv,
    "2023-10-05T24:00:00Z"sv, "2001-12-14 21:59:43.10 -5"sv, "2001-12-14t21:59:43.10-05:00"sv,
    "2001-12-15T02:59:43.1Z"sv, "2001-12-14 21:59:43.10"sv, "2023-10-05T14:30:00+02"sv, "20231-10-05"sv,
    "2023-10-05x"sv, "2023-10-05T14:30:00,5Z"sv, "2023-10-05  14:30:00"sv, "2023-10-05T14:30:00 Z"sv,
    "2023-10-05T14:30:60Z"sv, "2023-10-05T9:5:7Z"sv, "2023-10-05T14:30Z"sv, "2023-10-05T14:30:00.Z"sv,
    "2023-10-05 14:30:00 +01:00"sv, "0000-01-01"sv, "9999-12-31T23:59:59.999999999-23:59"sv,
};

// Whether one of these has to be quoted depends on its neighbours: x#y holds an ordinary
// character, but in x #y the space turns the rest into a comment, and x: y would read as a key and
// a value.
constexpr std::array kIndicators = {
    "-"sv,   "?"sv,   ":"sv,    "#"sv,     ","sv,     "["sv,     "]"sv,     "{"sv,      "}"sv,     "&"sv,
    "*"sv,   "!"sv,   "|"sv,    ">"sv,     "%"sv,     "@"sv,     "`"sv,     "'"sv,      "\""sv,    "\\"sv,
    "- "sv,  "? "sv,  ": "sv,   " #"sv,    "---"sv,   "..."sv,   "--- x"sv, "...x"sv,   "--"sv,    "-x"sv,
    "?x"sv,  ":x"sv,  "x:"sv,   "x: y"sv,  "x #y"sv,  "x#y"sv,   "&a"sv,    "*a"sv,     "!tag"sv,  "!!str"sv,
    "%YAML"sv, "@x"sv, "`x`"sv, "|-"sv,    ">+"sv,    "[a]"sv,   "{a: b}"sv, "a,b"sv,   "'x'"sv,   "\"x\""sv,
    "it's"sv, "say \"hi\""sv, "\\n"sv, "a\\"sv, "''"sv, "\"\""sv, "?-"sv,   "-?"sv,     ":-"sv,    "x:#"sv,
    "#!"sv,  "x ?"sv, "x -"sv,  "x :"sv,   "---x"sv,  "...."sv,  "- - x"sv, "x::y"sv,   "x: "sv,   "[]"sv,
    "{}"sv,
};

// The quotes around A=1 and the line feed after always are part of the text itself and have to
// survive.
constexpr std::array kComposeTexts = {
    "TZ=UTC"sv, "MODE=prod"sv, "\"A=1\""sv, "\"TZ=UTC\""sv, "nginx:1.25"sv, "nginx:latest"sv, "postgres:16"sv,
    "registry.example.com:5000/team/app@sha256:0123456789abcdef"sv, "8080:80"sv, "5353:53/udp"sv,
    "[::1]:8080:80"sv, "127.0.0.1::80"sv, "/var/lib/postgresql/data"sv, "data:/var/lib/data:ro"sv,
    "/srv/my files:/data"sv, "C:\\Users\\me:C:\\data"sv, "always"sv, "unless-stopped"sv, "on-failure"sv,
    "on-failure:5"sv, "no"sv, "always\n"sv, "unless-stopped\n"sv, "$$HOME"sv, "$${VAR}"sv, "$$2y$$10$$abc"sv,
    "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"sv, "JAVA_OPTS=-Xmx1g -Xms1g"sv,
    "A=<b>"sv, "X=a,b"sv, "EMPTY="sv, "=value"sv, "host"sv, "bridge"sv, "none"sv, "web-1"sv, "web_2"sv,
};

// YAML 1.1 counts all of these as line breaks: line feed, carriage return, the pair of both, next
// line (U+0085), line separator (U+2028) and paragraph separator (U+2029).
constexpr std::array kLineBreaks = {"\n"sv, "\r"sv, "\r\n"sv, "\xC2\x85"sv, "\xE2\x80\xA8"sv, "\xE2\x80\xA9"sv};

constexpr std::array kBlanks = {" "sv, "  "sv, "   "sv, "\t"sv, " \t"sv};

// Characters that must be escaped: C0 and C1 controls, the byte-order mark,
// the two non-characters at the end of the BMP, and characters past the BMP.
constexpr std::array kSpecialCodePoints = {
    char32_t{0x00},    char32_t{0x01},   char32_t{0x06},   char32_t{0x07},   char32_t{0x08},   char32_t{0x09},
    char32_t{0x0B},    char32_t{0x0C},   char32_t{0x0E},   char32_t{0x1A},   char32_t{0x1B},   char32_t{0x1F},
    char32_t{0x7F},    char32_t{0x80},   char32_t{0x84},   char32_t{0x86},   char32_t{0x9F},   char32_t{0xFEFF},
    char32_t{0xFFFE},  char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x1F600}, char32_t{0x1D11E},
    char32_t{0xE0001}, char32_t{0x10FFFF},
};

// Characters written as themselves, at the edges of the directly writable ranges.
constexpr std::array kWritableCodePoints = {
    char32_t{0xA0},   char32_t{0xE9},   char32_t{0xFF},   char32_t{0x100},  char32_t{0x3A9},
    char32_t{0x4E2D}, char32_t{0x6587}, char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFD},
    char32_t{0x2027}, char32_t{0x202A}, char32_t{0x3000}, char32_t{0xFF1A}, char32_t{0x1680},
};

// Ordinary words are mixed with ones that matter at a fold: a lone #, -, ? or : can gain a meaning
// in YAML when it lands at the start of a line or after a space.
constexpr std::array kWords = {
    "alpha"sv, "beta"sv, "gamma"sv, "delta"sv, "epsilon"sv, "zeta"sv, "eta"sv, "theta"sv, "iota"sv,
    "kappa"sv, "lambda"sv, "mu"sv, "nu"sv, "xi"sv, "omicron"sv, "pi"sv, "rho"sv, "sigma"sv, "tau"sv,
    "upsilon"sv, "a"sv, "I"sv, "-Xmx1g"sv, "--flag=value"sv, "key=val"sv, "#tag"sv, "x:y"sv, "déjà"sv,
    "中文字"sv, "it's"sv, "\"quoted\""sv, "no"sv, "12:30"sv, "-"sv, "?"sv, ":"sv, "#"sv,
};

// Byte sequences UTF-8 rejects: stray continuations, overlong forms,
// encoded surrogates, values past U+10FFFF, bytes that never occur, and
// sequences cut short.
constexpr std::array kInvalidSequences = {
    "\x80"sv,         "\xBF"sv,         "\xC0\x80"sv,     "\xC1\xBF"sv,     "\xE0\x80\x80"sv, "\xE0\x9F\xBF"sv,
    "\xED\xA0\x80"sv, "\xED\xBF\xBF"sv, "\xF0\x80\x80\x80"sv, "\xF4\x90\x80\x80"sv, "\xF5\x80\x80\x80"sv,
    "\xF8"sv,         "\xFE"sv,         "\xFF"sv,         "\xC3"sv,         "\xE2\x82"sv,     "\xF0\x9F\x98"sv,
    "\xFF\xFE"sv,     "\xC2"sv,         "\xE2\x80"sv,
};

std::string codePointText(char32_t codePoint) {
    std::string text;
    appendUtf8(text, codePoint);
    return text;
}

}  // namespace

std::string TextGenerator::next() {
    // One draw sets the weights: 22 in 100 for atom, 28 for mixture, 13 for randomCharacters, 15
    // for foldingText, 12 for multiLine and 10 for invalidUtf8.
    const size_t kind = prng_.below(100);
    if (kind < 22) return atom();
    if (kind < 50) return mixture();
    if (kind < 63) return randomCharacters();
    if (kind < 78) return foldingText();
    if (kind < 90) return multiLine();
    return invalidUtf8();
}

std::string TextGenerator::nextKey() {
    const size_t kind = prng_.below(100);
    if (kind < 70) return next();
    // Of the 30 in 100 keys that get padded, half start from an atom and half from a fragment; 5
    // of the latter also take a line break, so a long key can span lines.
    std::string key = kind < 85 ? atom() : fragment();
    if (kind >= 95) key += std::string(prng_.pick(kLineBreaks)) + fragment();
    // Pad to just below, at and just above the simple-key limit, counted in
    // bytes, with characters of one to four bytes so the limit falls inside
    // a character as well as between two.
    const size_t target = prng_.pick(std::array<size_t, 7>{126, 127, 128, 129, 130, 140, 260});
    // With target 128, a one-byte key and the three-byte U+4E2D, 42 pads reach 127 bytes and a
    // single k fills the last one. A key already past the target gets no padding.
    const std::string pad = prng_.chance(60) ? "k" : codePointText(prng_.pick(kWritableCodePoints));
    while (key.size() + pad.size() <= target) key += pad;
    while (key.size() < target) key += 'k';
    return key;
}

// The table is drawn first, so each has the same chance whatever its size, and an entry of a short
// table turns up more often. The result can be empty, since kReservedWords holds an empty text.
std::string TextGenerator::atom() {
    switch (prng_.below(6)) {
    case 0: return std::string(prng_.pick(kReservedWords));
    case 1: return std::string(prng_.pick(kNumbers));
    case 2: return std::string(prng_.pick(kTimes));
    case 3: return std::string(prng_.pick(kDates));
    case 4: return std::string(prng_.pick(kIndicators));
    default: return std::string(prng_.pick(kComposeTexts));
    }
}

std::string TextGenerator::fragment() {
    switch (prng_.below(9)) {
    case 0: return std::string(prng_.pick(kLineBreaks));
    case 1: return std::string(prng_.pick(kBlanks));
    case 2: return codePointText(prng_.pick(kSpecialCodePoints));
    case 3: return codePointText(prng_.pick(kWritableCodePoints));
    case 4: return std::string(prng_.pick(kWords));
    case 5: return std::string(prng_.pick(kIndicators));
    default: return atom();
    }
}

std::string TextGenerator::mixture() {
    std::string text;
    const size_t count = prng_.between(1, 5);
    for (size_t i = 0; i < count; ++i) text += fragment();
    // Blanks and breaks at the ends decide between the quoting styles.
    if (prng_.chance(20)) text = std::string(prng_.pick(kBlanks)) + text;
    if (prng_.chance(20)) text += prng_.pick(kBlanks);
    // Breaks go outside the blanks added above, so a text with both opens with a break and then a
    // blank, and ends with a blank and then a break.
    if (prng_.chance(15)) text = std::string(prng_.pick(kLineBreaks)) + text;
    if (prng_.chance(15)) text += prng_.pick(kLineBreaks);
    return text;
}

std::string TextGenerator::randomCharacters() {
    std::string text;
    const size_t length = prng_.below(13);
    for (size_t i = 0; i < length; ++i) {
        switch (prng_.below(5)) {
        case 0: appendUtf8(text, prng_.pick(kSpecialCodePoints)); break;
        case 1: appendUtf8(text, prng_.pick(kWritableCodePoints)); break;
        case 2: text += prng_.pick(kLineBreaks); break;
        default: text += static_cast<char>(prng_.between(0x20, 0x7E)); break;
        }
    }
    return text;
}

std::string TextGenerator::foldingText() {
    std::string text;
    // A leading quote or a tab forces the quoted styles, whose folding rules
    // differ from the plain one.
    switch (prng_.below(6)) {
    case 0: text = "\""; break;
    case 1: text = "X=\t"; break;
    case 2: text = " "; break;
    default: break;
    }
    // Counted in bytes, not in displayed columns, and the last word and gap may go past it. The
    // minimum of 60 also means that text[0] below exists.
    const size_t columns = prng_.between(60, 260);
    while (text.size() < columns) {
        text += prng_.pick(kWords);
        const size_t gap = prng_.below(100);
        if (gap < 70) {
            text += ' ';
        } else if (gap < 85) {
            // A single line break reads back as one space, so a writer that folds a plain text
            // inside a wider gap would lose spaces.
            text += "  ";
        } else if (gap < 90) {
            text += "   ";
        } else if (gap < 95) {
            text += codePointText(prng_.pick(kSpecialCodePoints));
        } else {
            text += prng_.pick(kLineBreaks);
        }
    }
    if (prng_.chance(20)) text += prng_.pick(kBlanks);
    if (prng_.chance(10)) text += std::string(prng_.between(81, 220), 'w');  // a word longer than a line
    if (text[0] == '"' && prng_.chance(70)) text += '"';
    return text;
}

std::string TextGenerator::multiLine() {
    std::string text;
    const size_t lines = prng_.between(1, 5);
    for (size_t i = 0; i < lines; ++i) {
        if (prng_.chance(25)) {
            // An empty line, or one of only blanks.
            if (prng_.chance(50)) text += prng_.pick(kBlanks);
        } else {
            if (prng_.chance(20)) text += prng_.pick(kBlanks);
            // An atom can bring a line break of its own, such as always with its line feed, so the
            // text may have more lines than were drawn.
            text += prng_.chance(30) ? atom() : std::string(prng_.pick(kWords));
            if (prng_.chance(40)) text += " " + std::string(prng_.pick(kWords));
            if (prng_.chance(15)) text += prng_.pick(kBlanks);
        }
        // Breaks between lines are certain, while the one after the last line comes 60 times in
        // 100, so texts with and without a final break both occur.
        if (i + 1 < lines || prng_.chance(60)) text += prng_.chance(75) ? "\n" : std::string(prng_.pick(kLineBreaks));
    }
    if (prng_.chance(15)) text += "\n";
    return text;
}

std::string TextGenerator::invalidUtf8() {
    switch (prng_.below(4)) {
    case 0: {
        // Around the length at which the Base64 form moves to a block of its own.
        std::string text = "\xFF";
        // With the leading 0xFF the text has 49 to 55 bytes, which Base64 turns into 68, 72 or 76
        // characters.
        text += std::string(prng_.between(48, 54), 'x');
        return text;
    }
    case 1: {
        std::string text;
        // Nothing checks the bytes drawn here, so a short text can be empty or valid UTF-8 after
        // all.
        const size_t length = prng_.below(prng_.chance(80) ? 40 : 200);
        for (size_t i = 0; i < length; ++i) text += static_cast<char>(prng_.below(256));
        return text;
    }
    default: {
        // A valid text spoiled at a character boundary stays invalid whatever follows.
        std::string text = prng_.chance(50) ? mixture() : foldingText();
        const auto codePoints = decodeUtf8(text);
        std::string spoiled;
        // The position can equal the number of characters, which puts the bad sequence after the
        // last one; the loop does not reach that position, so the line after it does the
        // appending.
        const size_t at = codePoints ? prng_.below(codePoints->size() + 1) : 0;
        if (codePoints) {
            for (size_t i = 0; i < codePoints->size(); ++i) {
                // The character that follows starts with a byte that is no continuation, so it
                // cannot complete a sequence cut short, such as a lone C3.
                if (i == at) spoiled += prng_.pick(kInvalidSequences);
                appendUtf8(spoiled, (*codePoints)[i]);
            }
        }
        if (!codePoints || at == codePoints->size()) spoiled += prng_.pick(kInvalidSequences);
        return codePoints ? spoiled : text + spoiled;
    }
    }
}

}  // namespace compose::yaml::roundtrip
