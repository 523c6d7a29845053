#include "docker/fields.h"

#include <cstddef>

namespace docker {

namespace {

struct DecodedCharacter {
    char32_t codePoint;
    std::size_t length;
};

constexpr char32_t notACharacter = 0xFFFD;

bool isContinuationByte(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// Strict UTF-8: overlong forms, surrogates and values past U+10FFFF are
// invalid, and an invalid sequence costs only its first byte, so the next
// byte is looked at afresh.
DecodedCharacter decodeCharacter(std::string_view text, std::size_t position) {
    auto byteAt = [&](std::size_t offset) { return static_cast<unsigned char>(text[position + offset]); };
    unsigned char lead = byteAt(0);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char secondMin = 0x80;
    unsigned char secondMax = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) secondMin = 0xA0;
        if (lead == 0xED) secondMax = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) secondMin = 0x90;
        if (lead == 0xF4) secondMax = 0x8F;
    } else {
        return {notACharacter, 1};
    }
    if (text.size() - position < length) return {notACharacter, 1};
    if (byteAt(1) < secondMin || byteAt(1) > secondMax) return {notACharacter, 1};
    for (std::size_t offset = 1; offset < length; ++offset) {
        if (!isContinuationByte(byteAt(offset))) return {notACharacter, 1};
        codePoint = (codePoint << 6) | (byteAt(offset) & 0x3F);
    }
    return {codePoint, length};
}

}  // namespace

bool isUnicodeWhiteSpace(char32_t codePoint) {
    switch (codePoint) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return codePoint >= 0x2000 && codePoint <= 0x200A;
    }
}

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t fieldStart = 0;
    bool insideField = false;
    std::size_t position = 0;
    while (position < line.size()) {
        DecodedCharacter character = decodeCharacter(line, position);
        bool isSpace = isUnicodeWhiteSpace(character.codePoint);
        if (isSpace && insideField) {
            fields.push_back(line.substr(fieldStart, position - fieldStart));
            insideField = false;
        } else if (!isSpace && !insideField) {
            fieldStart = position;
            insideField = true;
        }
        position += character.length;
    }
    if (insideField) fields.push_back(line.substr(fieldStart));
    return fields;
}

}  // namespace docker
