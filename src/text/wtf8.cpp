#include "text/wtf8.h"

#include <cstddef>

#include "text/utf8.h"

namespace text {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// What a lead byte promises: the length of its sequence and the range its
// second byte must fall in (the later ones are always 80..BF). The ranges
// shut out overlong forms and values above U+10FFFF; unlike strict UTF-8,
// ED may go on with A0..BF, the surrogates.
struct LeadByte {
    std::size_t length = 0;  // 0: begins no sequence
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    char32_t payload = 0;
};

LeadByte readLeadByte(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF, char32_t{lead} & 0x1F};
    if (lead == 0xE0) return {3, 0xA0, 0xBF, 0};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF, char32_t{lead} & 0x0F};
    if (lead == 0xF0) return {4, 0x90, 0xBF, 0};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF, char32_t{lead} & 0x07};
    if (lead == 0xF4) return {4, 0x80, 0x8F, 4};
    return {};
}

void appendCodePoint(std::u16string& units, char32_t codePoint) {
    if (codePoint < 0x10000) {
        units.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    units.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

}  // namespace

std::string convertUtf16ToWtf8(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size());
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char16_t unit = units[at];
        if (isHighSurrogate(unit) && at + 1 < units.size() && isLowSurrogate(units[at + 1])) {
            const char16_t low = units[++at];
            appendUtf8(bytes, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00));
        } else {
            // A lone surrogate takes the 3-byte form like any unit of its size.
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

std::u16string convertWtf8ToUtf16(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char lead = byteAt(at);
        if (lead < 0x80) {
            units.push_back(lead);
            ++at;
            continue;
        }
        const LeadByte expected = readLeadByte(lead);
        if (expected.length == 0) {
            units.push_back(static_cast<char16_t>(replacementCharacter));
            ++at;
            continue;
        }
        char32_t codePoint = expected.payload;
        std::size_t taken = 1;
        while (taken < expected.length && at + taken < bytes.size()) {
            const unsigned char next = byteAt(at + taken);
            const unsigned char low = taken == 1 ? expected.secondLow : 0x80;
            const unsigned char high = taken == 1 ? expected.secondHigh : 0xBF;
            if (next < low || next > high) break;
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++taken;
        }
        // The bytes up to the one that broke the sequence are one maximal
        // piece; the breaking byte starts afresh.
        appendCodePoint(units, taken == expected.length ? codePoint : char32_t{replacementCharacter});
        at += taken;
    }
    return units;
}

}  // namespace text
