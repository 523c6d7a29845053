/*
 * Writes a text between double quotes one code point at a time: as an escape, as a line break in
 * place of a space, or as itself. needsEscape decides for both escapeCharacter and
 * writeDoubleQuoted, so the writer never appends an empty escape. The line state's column drives
 * the folding, and an escape counts there with its full length.
 */
#include "compose/yaml/double_quoted_writer.h"

#include <cstddef>

#include "compose/yaml/fold.h"
#include "compose/yaml/scalar_analysis.h"

namespace compose::yaml {

namespace {

std::string formatHexEscape(char prefix, char32_t c, int digits) {
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    std::string escape = {'\\', prefix};
    // Highest digit first and zero-padded to the fixed width: 0x1 with two digits gives \x01.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        escape.push_back(hexDigits[(c >> shift) & 0xF]);
    }
    return escape;
}

bool needsEscape(char32_t c) {
    return isSpecialCharacter(c) || isLineBreakCharacter(c) || c == U'"' || c == U'\\';
}

}  // namespace

std::string escapeCharacter(char32_t c) {
    if (!needsEscape(c)) return "";
    switch (c) {
        case 0x00: return "\\0";
        case 0x07: return "\\a";
        case 0x08: return "\\b";
        case 0x09: return "\\t";
        case 0x0A: return "\\n";
        case 0x0B: return "\\v";
        case 0x0C: return "\\f";
        case 0x0D: return "\\r";
        case 0x1B: return "\\e";
        case 0x22: return "\\\"";
        case 0x5C: return "\\\\";
        case 0x85: return "\\N";
        case 0x2028: return "\\L";
        case 0x2029: return "\\P";
        default: break;
    }
    // The narrowest form that holds the code point: 0xFF still fits two digits, 0x100 takes four.
    if (c <= 0xFF) return formatHexEscape('x', c, 2);
    if (c <= 0xFFFF) return formatHexEscape('u', c, 4);
    return formatHexEscape('U', c, 8);
}

void writeDoubleQuoted(LineState& state, std::u32string_view text, bool folding) {
    state.writeIndicator("\"", indicators::openingQuote);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (needsEscape(c)) {
            state.writeAscii(escapeCharacter(c));
            continue;
        }
        if (c == U' ' && folding &&
            isFoldCandidate(text, i, state.column(), ScalarStyle::DoubleQuoted)) {
            // The space itself is not written, because a reader turns the single line break back
            // into one. Reading text[i + 1] afterwards stays in bounds, since isFoldCandidate
            // refuses the last character in this style.
            state.breakToIndentation();
            // Leading spaces of a continuation line would be taken as
            // indentation; the backslash keeps the next one.
            if (text[i + 1] == U' ') state.writeAscii("\\");
            continue;
        }
        state.writeCharacter(c);
    }
    state.writeIndicator("\"", indicators::closingQuote);
}

}  // namespace compose::yaml
