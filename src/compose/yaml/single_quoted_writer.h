#pragma once

#include <string_view>

#include "compose/yaml/line_state.h"

namespace compose::yaml {

// Between single quotes, a quote doubled. The text holds no special
// character; its only line breaks are LS and PS.
void writeSingleQuoted(LineState& state, std::u32string_view text, bool folding);

}  // namespace compose::yaml
