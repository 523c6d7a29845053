/*
 * Converts bytes to Base64 text and back, taking three bytes or four symbols at a time through one
 * 24-bit value. Encoding fills a short last group with zero bits and "=", and decoding refuses any
 * other filling, so each byte string has one accepted text apart from line feeds. Refused text
 * gives no value, while empty text decodes to an empty string.
 */
#include "base64_text.h"

namespace compose::yaml::roundtrip {

namespace {

int sextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string encodeBase64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t at = 0; at < bytes.size(); at += 3) {
        const size_t count = bytes.size() - at < 3 ? bytes.size() - at : 3;
        unsigned value = 0;
        // Always three shifts, so absent bytes become zero bits and the present ones keep their
        // places at the top.
        for (size_t i = 0; i < 3; ++i) {
            value <<= 8;
            if (i < count) value |= static_cast<unsigned char>(bytes[at + i]);
        }
        for (size_t i = 0; i < 4; ++i) {
            // count bytes need count + 1 symbols: the single byte 0x41 gives the value 0x410000,
            // hence "QQ" and then "==".
            text += i <= count ? kAlphabet[(value >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return text;
}

// Rounds up to whole groups: 4 bytes make 2 groups, so 8 characters.
size_t base64Length(size_t byteCount) { return (byteCount + 2) / 3 * 4; }

std::optional<std::string> decodeBase64(std::string_view text) {
    std::string symbols;
    symbols.reserve(text.size());
    for (const char c : text) {
        if (c != '\n') symbols += c;
    }
    if (symbols.size() % 4 != 0) return std::nullopt;

    std::string bytes;
    for (size_t group = 0; group < symbols.size(); group += 4) {
        const bool last = group + 4 == symbols.size();
        int padding = 0;
        unsigned value = 0;
        for (size_t i = 0; i < 4; ++i) {
            const char c = symbols[group + i];
            if (c == '=') {
                // Padding only closes the last group, and only its last two places.
                if (!last || i < 2) return std::nullopt;
                ++padding;
                value <<= 6;
                continue;
            }
            const int sextet = sextetOf(c);
            // A symbol after a "=" is refused too, as in "AA=A".
            if (sextet < 0 || padding > 0) return std::nullopt;
            value = (value << 6) | static_cast<unsigned>(sextet);
        }
        // Bits that belong to no decoded byte must be zero. "QQ==" passes, but "QR==" gives
        // 0x411000, whose low 16 bits are 0x1000, and is refused.
        const unsigned spareBits = padding == 2 ? 0xFFFFu : padding == 1 ? 0xFFu : 0u;
        if ((value & spareBits) != 0) return std::nullopt;
        bytes += static_cast<char>((value >> 16) & 0xFF);
        if (padding < 2) bytes += static_cast<char>((value >> 8) & 0xFF);
        if (padding < 1) bytes += static_cast<char>(value & 0xFF);
    }
    return bytes;
}

}  // namespace compose::yaml::roundtrip
