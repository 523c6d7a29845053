#pragma once

#include <string_view>

#include "compose/yaml/line_state.h"

namespace compose::yaml {

// A block scalar introduced by "|": an indentation indicator follows when
// the first line starts with a space or is empty, "-" when the text does not
// end in a line break, "+" when it is a lone line break or ends in more than
// one. Its lines start at the current indentation and never fold. The text
// holds no special character.
void writeLiteral(LineState& state, std::u32string_view text);

}  // namespace compose::yaml
