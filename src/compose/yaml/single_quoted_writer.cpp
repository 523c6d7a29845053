/*
 * Writes a text between single quotes, with its line breaks kept and its spaces folded where
 * permitted. After a break the indentation waits for the next ordinary character, so a run of
 * breaks leaves no indentation on the lines between.
 */
#include "compose/yaml/single_quoted_writer.h"

#include <cstddef>

#include "compose/yaml/fold.h"
#include "compose/yaml/scalar_analysis.h"

namespace compose::yaml {

void writeSingleQuoted(LineState& state, std::u32string_view text, bool folding) {
    state.writeIndicator("'", indicators::openingQuote);
    bool afterLineBreak = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (isLineBreakCharacter(c)) {
            state.writeLineBreakCharacter(c);
            // The line so far is empty, so the next character only needs
            // the indentation, not another line break.
            state.setIndentationOnly(true);
            afterLineBreak = true;
            continue;
        }
        // The character here is no space, since analyzeScalar rules out single quotes for a text
        // with a space right after a break.
        if (afterLineBreak) {
            state.breakToIndentation();
            afterLineBreak = false;
        }
        if (c == U' ' && folding &&
            isFoldCandidate(text, i, state.column(), ScalarStyle::SingleQuoted)) {
            state.breakToIndentation();
            continue;
        }
        // A single quote is the one character that needs escaping here: it's becomes 'it''s'.
        if (c == U'\'') state.writeCharacter(U'\'');
        state.writeCharacter(c);
        // The line now holds text, so the next breakToIndentation has to start a new one.
        state.setIndentationOnly(false);
    }
    state.writeIndicator("'", indicators::closingQuote);
}

}  // namespace compose::yaml
