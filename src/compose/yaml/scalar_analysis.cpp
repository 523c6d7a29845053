/*
 * Sorts characters into classes and finds out which styles can carry a text. The flags of the
 * analysis start out true and are only ever cleared, so the order of the tests does not affect the
 * result. The double-quoted style has no flag because it is what the style choice falls back on.
 */
#include "compose/yaml/scalar_analysis.h"

#include <cstddef>

namespace compose::yaml {

bool isLineBreakCharacter(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }

// Of the line breaks, LF, LS and PS pass while CR and NEL do not. Tab, the byte order mark and
// code points above U+FFFF fail as well, so a text with one of them ends up double-quoted.
bool isDirectlyWritable(char32_t c) {
    if (c == U'\n') return true;
    if (c >= 0x20 && c <= 0x7E) return true;
    if (c >= 0xA0 && c <= 0xD7FF) return true;
    return c >= 0xE000 && c <= 0xFFFD && c != 0xFEFF;
}

bool isSpecialCharacter(char32_t c) { return !isDirectlyWritable(c); }

namespace {

bool isBreakOrSpace(char32_t c) { return c == U' ' || isLineBreakCharacter(c); }

bool isPlainRefusedFirstCharacter(char32_t c) {
    switch (c) {
        case U'#': case U',': case U'[': case U']': case U'{': case U'}':
        case U'&': case U'*': case U'!': case U'|': case U'>': case U'%':
        case U'@': case U'\'': case U'"': case U'`':
            return true;
        default:
            return false;
    }
}

bool startsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ScalarAnalysis analyzeScalar(std::u32string_view text) {
    ScalarAnalysis analysis;
    // front() and back() below need at least one character. An empty text keeps all three flags
    // set.
    if (text.empty()) return analysis;

    const auto refusePlain = [&] { analysis.plainAllowed = false; };
    const char32_t first = text.front();
    const char32_t last = text.back();

    // A YAML reader strips spaces around a plain scalar, so they would be lost.
    if (isBreakOrSpace(first) || isBreakOrSpace(last)) refusePlain();
    if (last == U' ') analysis.literalAllowed = false;
    // At the start of a line these are YAML's document markers.
    if (startsWith(text, U"---") || startsWith(text, U"...")) refusePlain();
    if (isPlainRefusedFirstCharacter(first)) refusePlain();
    // These three are indicators only before a blank or at the end: "-x" may stay plain, "- x" and
    // "-" may not.
    if ((first == U'-' || first == U'?' || first == U':') &&
        (text.size() == 1 || isBlank(text[1]))) {
        refusePlain();
    }

    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // Visible ASCII other than ':' and '#' changes nothing below; most
        // characters are such, so they skip the tests.
        if (c > U' ' && c <= U'~' && c != U':' && c != U'#') continue;
        const bool hasNext = i + 1 < text.size();
        const char32_t next = hasNext ? text[i + 1] : U'\0';

        if (isLineBreakCharacter(c)) {
            refusePlain();
            // Reading a quoted scalar drops the spaces that begin a continuation line, so this one
            // would vanish.
            if (hasNext && next == U' ') analysis.singleQuotedAllowed = false;
        }
        if (isSpecialCharacter(c)) {
            refusePlain();
            analysis.singleQuotedAllowed = false;
            analysis.literalAllowed = false;
        }
        if (c == U' ' && hasNext && isLineBreakCharacter(next)) {
            analysis.singleQuotedAllowed = false;
            analysis.literalAllowed = false;
        }
        // The first character has had its own tests above, and text[i - 1] needs a character
        // before it.
        if (i > 0) {
            // "a:b" stays plain, while "a: b" and "a:" would read as a key.
            if (c == U':' && (!hasNext || isBlank(next))) refusePlain();
            // "a#b" stays plain, while in "a #b" the rest would read as a comment.
            if (c == U'#' && (isBlank(text[i - 1]) || isLineBreakCharacter(text[i - 1]))) refusePlain();
        }
    }
    return analysis;
}

}  // namespace compose::yaml
