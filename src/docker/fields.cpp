/*
 * Splits a line into fields in one pass, decoding a character at a time and noting where the
 * current field began.
 */
#include "docker/fields.h"

#include <cstddef>

#include "text/unicode_properties.h"
#include "text/utf8.h"

namespace docker {

std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t fieldStart = 0;
    bool insideField = false;
    std::size_t position = 0;
    while (position < line.size()) {
        // A byte that starts no well-formed sequence is one character that is no space.
        text::DecodedCharacter character = text::decodeCharacter(line, position);
        // The length of 1 also keeps the loop moving, since adding 0 would leave position where it
        // is.
        if (character.length == 0) character = {text::replacementCharacter, 1};
        bool isSpace = text::isUnicodeWhiteSpace(character.codePoint);
        if (isSpace && insideField) {
            fields.push_back(line.substr(fieldStart, position - fieldStart));
            insideField = false;
        } else if (!isSpace && !insideField) {
            fieldStart = position;
            insideField = true;
        }
        position += character.length;
    }
    // A field that reaches the end of the line has no space after it to close it.
    if (insideField) fields.push_back(line.substr(fieldStart));
    return fields;
}

}  // namespace docker
