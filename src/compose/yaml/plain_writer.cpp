/*
 * Writes a text unquoted, one character at a time, and turns a space into a line break where
 * folding permits it.
 */
#include "compose/yaml/plain_writer.h"

#include <cstddef>

#include "compose/yaml/fold.h"

namespace compose::yaml {

void writePlain(LineState& state, std::u32string_view text, bool folding) {
    if (!state.afterBlank()) state.writeAscii(" ");
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == U' ' && folding && isFoldCandidate(text, i, state.column(), ScalarStyle::Plain)) {
            // The break replaces the space: a YAML reader joins the two lines with one space
            // again, so writing both would be redundant.
            state.breakToIndentation();
            continue;
        }
        state.writeCharacter(c);
    }
    state.setAfterBlank(false);
    state.setIndentationOnly(false);
}

}  // namespace compose::yaml
