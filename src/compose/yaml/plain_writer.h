#pragma once

#include <string_view>

#include "compose/yaml/line_state.h"

namespace compose::yaml {

// Characters as they are, after one separating space when needed; spaces
// fold when folding is on. The text holds no line break or special character.
void writePlain(LineState& state, std::u32string_view text, bool folding);

}  // namespace compose::yaml
