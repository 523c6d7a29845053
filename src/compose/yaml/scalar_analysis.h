#pragma once

#include <string_view>

namespace compose::yaml {

// LF, CR, NEL, LS, PS.
bool isLineBreakCharacter(char32_t c);
// Space or tab.
bool isBlank(char32_t c);
// Written as itself in every style that allows it.
bool isDirectlyWritable(char32_t c);
// Only the double-quoted style can hold it, as an escape sequence.
bool isSpecialCharacter(char32_t c);

// What the characters of a text allow, independent of what it would mean.
struct ScalarAnalysis {
    bool plainAllowed = true;
    bool singleQuotedAllowed = true;
    bool literalAllowed = true;
};

ScalarAnalysis analyzeScalar(std::u32string_view text);

}  // namespace compose::yaml
