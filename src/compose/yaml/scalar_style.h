#pragma once

#include <string>
#include <string_view>

#include "compose/yaml/scalar_analysis.h"

namespace compose::yaml {

enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal };

// Simple-key position: a mapping key written on one line, right before its
// ":".
// Ordinary position: a value, a list item, or a key after "?".
enum class ScalarPosition { SimpleKey, Ordinary };

// What is written for a text: its own characters, or for bytes that are not
// UTF-8 the "!!binary" tag and their Base64 text.
struct ScalarContent {
    bool binary = false;
    std::u32string characters;
    ScalarStyle requestedStyle = ScalarStyle::Plain;
};

ScalarContent prepareScalarContent(std::string_view bytes);

// The style a well-formed text asks for: literal when it holds a line feed,
// double-quoted when unquoted it would read as something other than a text,
// plain otherwise.
ScalarStyle requestStyle(std::string_view text);

// The style actually written, given what the characters allow.
ScalarStyle chooseFinalStyle(ScalarStyle requested, const ScalarAnalysis& analysis,
                             ScalarPosition position);

}  // namespace compose::yaml
