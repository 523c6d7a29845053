/*
 * Converts between UTF-8 bytes and code points. decodeCharacter checks and decodes one sequence,
 * and both whole-string decoders step through the bytes by the length it returns. A length of 0
 * makes decodeUtf8 give up, while decodeUtf8Lenient puts in U+FFFD and goes on. appendUtf8 encodes
 * the other way and does not check its code point.
 */
#include "text/utf8.h"

#include <algorithm>
#include <cstddef>

namespace text {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

DecodedCharacter decodeCharacter(std::string_view bytes, std::size_t at) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byteAt(at);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t codePoint = 0;
    // The smallest value that needs this length: E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
    char32_t minimum = 0;
    // C0 and C1 could begin only overlong forms of ASCII, so they fall through to the refusal.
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
        return {0, 0};
    }
    // With at inside bytes the subtraction cannot wrap, and the loop below never reads past the
    // end.
    if (bytes.size() - at < length) return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byteAt(at + i);
        if (!isContinuation(next)) return {0, 0};
        // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF) return {0, 0};
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return {0, 0};
    return {codePoint, length};
}

std::optional<std::u32string> decodeUtf8(std::string_view bytes) {
    // Most texts are ASCII, whose bytes are their code points.
    const auto isAscii = [](char byte) { return static_cast<unsigned char>(byte) < 0x80; };
    if (std::all_of(bytes.begin(), bytes.end(), isAscii)) {
        return std::u32string(bytes.begin(), bytes.end());
    }
    std::u32string codePoints;
    codePoints.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const DecodedCharacter step = decodeCharacter(bytes, at);
        if (step.length == 0) return std::nullopt;
        codePoints.push_back(step.codePoint);
        at += step.length;
    }
    return codePoints;
}

std::u32string decodeUtf8Lenient(std::string_view bytes) {
    std::u32string codePoints;
    codePoints.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const DecodedCharacter step = decodeCharacter(bytes, at);
        if (step.length == 0) {
            codePoints.push_back(replacementCharacter);
            // Skipping one byte keeps what follows a broken sequence: E2 82 41 gives U+FFFD twice,
            // then 'A'.
            ++at;
        } else {
            codePoints.push_back(step.codePoint);
            at += step.length;
        }
    }
    return codePoints;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // Surrogates are encoded here too; convertUtf16ToWtf8 relies on that for lone ones, though
        // decodeCharacter refuses the result.
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

}  // namespace text
