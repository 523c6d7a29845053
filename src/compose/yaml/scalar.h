#pragma once

#include <cstddef>
#include <string_view>

#include "compose/yaml/line_state.h"
#include "compose/yaml/scalar_style.h"

namespace compose::yaml {

// What the layout needs to know to choose between the simple and the
// explicit form of a key.
struct KeyFacts {
    bool multiLine = false;
    // The length the simple-key limit is held against, in bytes: the key's
    // own UTF-8, or for a binary key its Base64 text plus the 8 bytes of the
    // "!!binary" tag. Quotes, escapes and separating spaces that the written
    // form adds do not count.
    std::size_t measuredLength = 0;
};

// The content is the key's own prepareScalarContent, so a key is decoded and
// type-checked once for choosing its form and for writing it.
KeyFacts describeKey(std::string_view key, const ScalarContent& content);

// Writes one text, as prepareScalarContent made it ready, where the scalar
// begins: one separating space first when the after-blank flag is off, the
// "!!binary" tag and a space for bytes that are not UTF-8, then the text in
// the style its meaning and characters call for. The current indentation is
// where continuation lines start.
void writeText(LineState& state, const ScalarContent& content, ScalarPosition position);

}  // namespace compose::yaml
