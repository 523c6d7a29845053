#pragma once

#include <optional>
#include <string>

#include "compose/yaml/node.h"

namespace compose::yaml {

struct WriteResult {
    std::string text;
    std::optional<std::string> error;  // begins with "yaml: "
};

// Renders the tree as one YAML document in the fixed block layout.
// Pure: the same tree always gives the same bytes.
WriteResult writeDocument(const Node& top);

}  // namespace compose::yaml
