#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace compose::yaml::roundtrip {

enum class ScalarStyle { Plain, SingleQuoted, DoubleQuoted, Literal, Folded };

// A node as a YAML parser delivered it, before any type resolution: the
// scalar text, how it was written and its tag are what the round trip judges.
struct ParsedNode {
    enum class Kind { Scalar, Sequence, Mapping };

    Kind kind = Kind::Scalar;
    std::string value;
    std::optional<std::string> tag;  // absent when the node carried none
    ScalarStyle style = ScalarStyle::Plain;
    std::vector<ParsedNode> items;  // a sequence's items, or a mapping's values
    std::vector<ParsedNode> keys;   // a mapping's keys, keys[i] holding items[i]
    size_t line = 0;      // 0-based, where the node starts
    size_t endLine = 0;   // 0-based, where it ends
    size_t offset = 0;    // characters before the node's start (its tag, if any)
};

struct ParsedStream {
    std::optional<ParsedNode> root;  // the single document's root
    bool explicitDocumentStart = false;
    bool explicitDocumentEnd = false;
    std::optional<std::string> error;  // set when the bytes are no single plain document
};

}  // namespace compose::yaml::roundtrip
