/*
 * Writes a text as a block scalar: a header of "|" with its hints, then the characters unchanged.
 * Indentation is asked for only when the first character of a line arrives, so empty lines get
 * none. The lines start at the indentation the caller has already pushed.
 */
#include "compose/yaml/literal_writer.h"

#include "compose/yaml/scalar_analysis.h"

namespace compose::yaml {

namespace {

void writeBlockHints(LineState& state, std::u32string_view text) {
    // A first line that starts with a space (or is empty) would hide how
    // deep the block is indented, so the depth is stated.
    if (!text.empty() && (text.front() == U' ' || isLineBreakCharacter(text.front()))) {
        // The depth is turned into one character by adding it to '0', so indentationStep has to
        // stay between 1 and 9.
        const char digit[] = {static_cast<char>('0' + indentationStep), '\0'};
        state.writeIndicator(digit, indicators::blockHeaderHint);
    }
    // "a" gets "-", "a\n" gets no hint and "a\n\n" gets "+". An empty text gets "-" alone.
    const bool endsWithBreak = !text.empty() && isLineBreakCharacter(text.back());
    if (!endsWithBreak) {
        state.writeIndicator("-", indicators::blockHeaderHint);
        return;
    }
    // The size is tested first because a lone break has no character before it, and size() - 2
    // would wrap around.
    const bool keepsTrailingBreaks =
        text.size() == 1 || isLineBreakCharacter(text[text.size() - 2]);
    if (keepsTrailingBreaks) state.writeIndicator("+", indicators::blockHeaderHint);
}

}  // namespace

void writeLiteral(LineState& state, std::u32string_view text) {
    state.writeIndicator("|", indicators::blockHeader);
    writeBlockHints(state, text);
    state.writeLineBreak();
    state.setAfterBlank(true);
    state.setIndentationOnly(true);

    bool atLineStart = true;
    for (const char32_t c : text) {
        if (isLineBreakCharacter(c)) {
            state.writeLineBreakCharacter(c);
            state.setIndentationOnly(true);
            atLineStart = true;
            continue;
        }
        if (atLineStart) {
            state.breakToIndentation();
            atLineStart = false;
        }
        state.writeCharacter(c);
        state.setIndentationOnly(false);
    }
}

}  // namespace compose::yaml
