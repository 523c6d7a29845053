#include "compose/yaml/fold.h"

#include "compose/yaml/line_state.h"

namespace compose::yaml {

bool isFoldCandidate(std::u32string_view text, std::size_t index, int column, ScalarStyle style) {
    if (index > 0 && text[index - 1] == U' ') return false;
    if (column <= lineWidth) return false;
    const bool isLast = index + 1 == text.size();
    if (style != ScalarStyle::DoubleQuoted && !isLast && text[index + 1] == U' ') return false;
    // A quoted scalar keeps its outer spaces on the quote's line: a folded
    // first or last space would turn into part of the line break.
    if (style != ScalarStyle::Plain && (index == 0 || isLast)) return false;
    return true;
}

}  // namespace compose::yaml
