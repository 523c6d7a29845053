#pragma once

#include <cstddef>
#include <string_view>

#include "compose/yaml/scalar_style.h"

namespace compose::yaml {

// Whether the space at text[index] of a plain, single-quoted or
// double-quoted scalar is replaced by a line break, given the column before
// it. A run of spaces folds at most at its first space, and only
// double-quoted style (which can escape the next one) lets a run fold.
bool isFoldCandidate(std::u32string_view text, std::size_t index, int column, ScalarStyle style);

}  // namespace compose::yaml
