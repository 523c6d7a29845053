/*
 * Converts between UTF-8 bytes and code points, and renders bytes as printable ASCII for failure
 * messages. decodeOne does the strict work: decodeUtf8 and isValidUtf8 step through the input by
 * the length it returns and stop at the first 0, while appendDescribed shows the offending byte
 * and goes on. describeText and describeDocument wrap that rendering for a single text and for a
 * document split into lines. No state is kept between calls.
 */
#include "utf8_text.h"

#include <cstdio>

namespace compose::yaml::roundtrip {

namespace {

// Length of the sequence that starts at bytes[at] and the code point it
// holds, or 0 when the bytes there are no valid UTF-8.
size_t decodeOne(std::string_view bytes, size_t at, char32_t& codePoint) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    size_t length = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms of ASCII, and 80 to BF are continuation bytes, so
    // both fall through to the return of 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Has to come before the loop, which would otherwise read past the end when the input cuts a
    // sequence short.
    if (at + length > bytes.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 9F BF gives 0x7FF, which fits in two bytes,
    // and F4 90 80 80 gives 0x110000.
    if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
    // UTF-16 surrogates are no characters of their own, so ED A0 80, which gives 0xD800, is
    // refused.
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

void appendEscape(std::string& out, const char* format, unsigned value) {
    // The longest result, \U0010FFFF, takes 10 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

void appendDescribed(std::string& out, std::string_view bytes, bool keepLineFeeds) {
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the next one, and E2 82 at the end
            // of a text shows as \xE2\x82.
            appendEscape(out, "\\x%02X", static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        at += length;
        if (codePoint == '\n') {
            // The real line feed after the escape is what describeDocument splits at.
            out += keepLineFeeds ? "\\n\n" : "\\n";
        } else if (codePoint == '\\') {
            out += "\\\\";
        } else if (codePoint >= 0x20 && codePoint < 0x7F) {
            out += static_cast<char>(codePoint);
        } else if (codePoint <= 0xFFFF) {
            appendEscape(out, "\\u%04X", static_cast<unsigned>(codePoint));
        } else {
            appendEscape(out, "\\U%08X", static_cast<unsigned>(codePoint));
        }
    }
}

}  // namespace

std::optional<std::vector<char32_t>> decodeUtf8(std::string_view bytes) {
    std::vector<char32_t> codePoints;
    codePoints.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) return std::nullopt;
        codePoints.push_back(codePoint);
        at += length;
    }
    return codePoints;
}

bool isValidUtf8(std::string_view bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        char32_t codePoint = 0;
        const size_t length = decodeOne(bytes, at, codePoint);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

// Picks the shortest form and does not check the value, so a surrogate would come out as bytes
// that decodeOne refuses. As an example, U+00E9 becomes C3 A9.
void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string describeText(std::string_view bytes) {
    std::string out = "\"";
    appendDescribed(out, bytes, false);
    out += '"';
    return out;
}

std::string describeDocument(std::string_view bytes) {
    std::string described;
    appendDescribed(described, bytes, true);
    std::string out;
    size_t lineStart = 0;
    while (lineStart < described.size()) {
        size_t lineEnd = described.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = described.size();
        out += "    |";
        out.append(described, lineStart, lineEnd - lineStart);
        out += '\n';
        // On the last line this can pass the end of the text, which stops the loop.
        lineStart = lineEnd + 1;
    }
    if (!bytes.empty() && bytes.back() != '\n') out += "    (no line feed at the end)\n";
    return out;
}

}  // namespace compose::yaml::roundtrip
