#include "docker/fields.h"

#include <cstddef>

#include "text/utf8.h"

namespace docker {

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
        // A byte that starts no well-formed sequence is one character that is no space.
        text::DecodedCharacter character = text::decodeCharacter(line, position);
        if (character.length == 0) character = {text::replacementCharacter, 1};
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
