#pragma once

#include <string>
#include <string_view>

#include "compose/yaml/line_state.h"

namespace compose::yaml {

// The escape sequence (backslash included) for a character that
// double-quoted style cannot hold as itself, or "" when it can.
std::string escapeCharacter(char32_t c);

// Between double quotes, with escapes; any text can be written this way.
void writeDoubleQuoted(LineState& state, std::u32string_view text, bool folding);

}  // namespace compose::yaml
