/*
 * Appends to the output buffer while tracking the column and two flags that decide whether a token
 * needs a space or a new line before it. The plain write methods change only buffer and column;
 * writeIndicator and breakToIndentation also update the flags.
 */
#include "compose/yaml/line_state.h"

#include "text/utf8.h"

namespace compose::yaml {

void LineState::writeAscii(std::string_view text) {
    output_.append(text);
    column_ += static_cast<int>(text.size());
}

void LineState::writeLineBreak() {
    output_.push_back('\n');
    column_ = 0;
}

void LineState::writeLineBreakCharacter(char32_t codePoint) {
    if (codePoint == U'\n') {
        writeLineBreak();
        return;
    }
    text::appendUtf8(output_, codePoint);
    column_ = 0;
}

void LineState::pushIndentation(int newIndentation) {
    savedIndentations_.push_back(indentation_);
    indentation_ = newIndentation;
}

void LineState::popIndentation() {
    // A pop without a matching push falls back to no indentation.
    if (savedIndentations_.empty()) {
        indentation_ = noIndentation;
        return;
    }
    indentation_ = savedIndentations_.back();
    savedIndentations_.pop_back();
}

void LineState::breakToIndentation() {
    const int target = indentationColumn();
    // With target 2, a "-" written at column 0 leaves column 1, so the line continues and gets one
    // space. Text characters leave indentationOnly_ on, so after a fold it is the column past the
    // target that forces the next break.
    if (!indentationOnly_ || column_ > target || (column_ == target && !afterBlank_)) {
        writeLineBreak();
    }
    if (column_ < target) {
        output_.append(static_cast<std::size_t>(target - column_), ' ');
        column_ = target;
    }
    afterBlank_ = true;
    indentationOnly_ = true;
}

void LineState::writeIndicator(std::string_view text, IndicatorRule rule) {
    if (rule.spaceBefore && !afterBlank_) writeAscii(" ");
    writeAscii(text);
    afterBlank_ = rule.afterBlankAfterwards;
    // Can only go off here: a later "-" does not turn it back on once other content is on the
    // line.
    indentationOnly_ = indentationOnly_ && rule.keepsIndentationOnly;
}

}  // namespace compose::yaml
