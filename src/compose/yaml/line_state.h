#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/utf8.h"

namespace compose::yaml {

// Fixed settings of the written text; nothing changes them.
inline constexpr int indentationStep = 2;
inline constexpr int lineWidth = 80;
inline constexpr int noIndentation = -1;

// How writing an indicator treats the separating space and the two flags.
struct IndicatorRule {
    bool spaceBefore;           // one space first when the after-blank flag is off
    bool afterBlankAfterwards;  // the after-blank flag afterwards
    bool keepsIndentationOnly;  // false: the indentation-only flag goes off
};

namespace indicators {
inline constexpr IndicatorRule simpleKeyColon{false, false, false};
inline constexpr IndicatorRule explicitKeyMark{true, false, true};
inline constexpr IndicatorRule explicitKeyColon{true, false, true};
inline constexpr IndicatorRule listItemMark{true, false, true};
inline constexpr IndicatorRule openEmptyCollection{true, true, false};
inline constexpr IndicatorRule closeEmptyCollection{false, false, false};
// Used by the scalar writers.
inline constexpr IndicatorRule openingQuote{true, false, false};
inline constexpr IndicatorRule closingQuote{false, false, false};
inline constexpr IndicatorRule blockHeader{true, false, false};
inline constexpr IndicatorRule blockHeaderHint{false, false, false};
inline constexpr IndicatorRule tag{true, false, false};
}  // namespace indicators

// The output buffer plus what the writer knows about the line it is on.
// Columns count code points, not bytes.
class LineState {
public:
    int column() const { return column_; }
    int indentation() const { return indentation_; }
    // The current indentation as a column: none counts as 0.
    int indentationColumn() const { return indentation_ < 0 ? 0 : indentation_; }
    bool afterBlank() const { return afterBlank_; }
    bool indentationOnly() const { return indentationOnly_; }
    // Hands over everything written so far and leaves the buffer empty.
    std::string takeOutput() { return std::exchange(output_, {}); }

    void setAfterBlank(bool on) { afterBlank_ = on; }
    void setIndentationOnly(bool on) { indentationOnly_ = on; }

    // One character that is not a line break; advances the column by one.
    // Inline, with ASCII taking one byte and no encoding, because every
    // character of every text is written through it.
    void writeCharacter(char32_t codePoint) {
        if (codePoint < 0x80) {
            output_.push_back(static_cast<char>(codePoint));
        } else {
            text::appendUtf8(output_, codePoint);
        }
        ++column_;
    }
    // ASCII text without line breaks, one column per byte.
    void writeAscii(std::string_view text);
    // A line feed; the column goes back to 0.
    void writeLineBreak();
    // A line-break character of a text: LF as a line break, any other one
    // (LS, PS) as itself; either way the column goes back to 0.
    void writeLineBreakCharacter(char32_t codePoint);

    // Saves the current indentation and makes newIndentation current.
    void pushIndentation(int newIndentation);
    // Restores the most recently saved indentation.
    void popIndentation();

    // Starts the next token at the current indentation. It stays on the
    // current line while that line holds only what counts as indentation
    // (spaces, the "-" of a list item, the "?" and ":" of an explicit key)
    // and ends short of the indentation, or right at it after a blank;
    // otherwise it starts a new line.
    void breakToIndentation();

    void writeIndicator(std::string_view text, IndicatorRule rule);

private:
    std::string output_;
    int column_ = 0;
    int indentation_ = noIndentation;
    std::vector<int> savedIndentations_;
    bool afterBlank_ = true;
    bool indentationOnly_ = true;
};

}  // namespace compose::yaml
