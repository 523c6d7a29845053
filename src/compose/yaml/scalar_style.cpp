/*
 * Settles in two stages how a text is written. First prepareScalarContent decodes the bytes and
 * requests a style from what the text means, or falls back to Base64 when they are not UTF-8.
 * Later chooseFinalStyle replaces that request where the characters or the position rule it out.
 */
#include "compose/yaml/scalar_style.h"

#include <optional>
#include <utility>

#include "compose/yaml/binary.h"
#include "compose/yaml/implicit_type.h"
#include "text/utf8.h"

namespace compose::yaml {

ScalarContent prepareScalarContent(std::string_view bytes) {
    ScalarContent content;
    if (std::optional<std::u32string> decoded = text::decodeUtf8(bytes)) {
        content.characters = std::move(*decoded);
        content.requestedStyle = requestStyle(bytes);
        return content;
    }
    const std::string encoded = formatBinaryText(bytes);
    content.binary = true;
    content.characters.assign(encoded.begin(), encoded.end());  // Base64 is ASCII
    // The tag already states the type, so Base64 text skips requestStyle and its check for texts
    // that read as numbers.
    content.requestedStyle =
        encoded.find('\n') != std::string::npos ? ScalarStyle::Literal : ScalarStyle::Plain;
    return content;
}

ScalarStyle requestStyle(std::string_view text) {
    // The line feed is tested first, so a text that holds one is never checked for its type.
    if (text.find('\n') != std::string_view::npos) return ScalarStyle::Literal;
    if (readsAsNonText(text) || isBase60Number(text)) return ScalarStyle::DoubleQuoted;
    return ScalarStyle::Plain;
}

ScalarStyle chooseFinalStyle(ScalarStyle requested, const ScalarAnalysis& analysis,
                             ScalarPosition position) {
    switch (requested) {
        case ScalarStyle::Literal:
            // A literal spans lines, which a simple key cannot. A refused literal goes straight to
            // double quotes: "a \nb" does, for its space before the break.
            return analysis.literalAllowed && position != ScalarPosition::SimpleKey
                       ? ScalarStyle::Literal
                       : ScalarStyle::DoubleQuoted;
        case ScalarStyle::DoubleQuoted:
            return ScalarStyle::DoubleQuoted;
        case ScalarStyle::Plain:
        case ScalarStyle::SingleQuoted:
            break;
    }
    // The least quoting that fits wins: "a: b" is refused as plain and becomes single-quoted, and
    // "a\tb" is refused by both and becomes double-quoted.
    if (analysis.plainAllowed) return ScalarStyle::Plain;
    if (analysis.singleQuotedAllowed) return ScalarStyle::SingleQuoted;
    return ScalarStyle::DoubleQuoted;
}

}  // namespace compose::yaml
