#pragma once

#include <string_view>

#include "compose/yaml/line_state.h"

namespace compose::yaml {

// A block scalar introduced by "|" with its indentation and chomping
// indicators; its lines start at the current indentation and never fold.
// The text holds no special character.
void writeLiteral(LineState& state, std::u32string_view text);

}  // namespace compose::yaml
