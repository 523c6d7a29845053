/*
 * Brings a prepared text into the output. For a key, describeKey first measures the content so
 * that the layout can pick the key's form. Then writeText analyses the characters, settles the
 * style from the request, the analysis and the position, and hands the characters to that style's
 * writer.
 */
#include "compose/yaml/scalar.h"

#include <algorithm>

#include "compose/yaml/binary.h"
#include "compose/yaml/double_quoted_writer.h"
#include "compose/yaml/literal_writer.h"
#include "compose/yaml/plain_writer.h"
#include "compose/yaml/scalar_analysis.h"
#include "compose/yaml/single_quoted_writer.h"

namespace compose::yaml {

KeyFacts describeKey(std::string_view key, const ScalarContent& content) {
    KeyFacts facts;
    // The test runs on the content's characters, so Base64 text that spans lines counts as
    // multi-line too.
    facts.multiLine = std::any_of(content.characters.begin(), content.characters.end(),
                                  isLineBreakCharacter);
    if (content.binary) {
        facts.measuredLength = content.characters.size() + binaryTag.size();
    } else {
        // Bytes count here, not code points: a key of one U+00E9 measures 2.
        facts.measuredLength = key.size();
    }
    return facts;
}

void writeText(LineState& state, const ScalarContent& content, ScalarPosition position) {
    const ScalarAnalysis analysis = analyzeScalar(content.characters);
    const ScalarStyle style = chooseFinalStyle(content.requestedStyle, analysis, position);
    // A simple key has to stay on one line, so only the ordinary position may fold.
    const bool folding = position == ScalarPosition::Ordinary;

    // In YAML a tag stands before the scalar it types, so it goes out ahead of any quote or "|".
    if (content.binary) writeBinaryTag(state);
    switch (style) {
        case ScalarStyle::Plain:
            writePlain(state, content.characters, folding);
            break;
        case ScalarStyle::SingleQuoted:
            writeSingleQuoted(state, content.characters, folding);
            break;
        case ScalarStyle::DoubleQuoted:
            writeDoubleQuoted(state, content.characters, folding);
            break;
        case ScalarStyle::Literal:
            writeLiteral(state, content.characters);
            break;
    }
}

}  // namespace compose::yaml
