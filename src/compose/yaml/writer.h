#pragma once

#include <string>

#include "compose/yaml/node.h"

namespace compose::yaml {

// Renders the tree as one YAML document in the fixed block layout. Every
// tree has a rendering: text that is not UTF-8 takes the binary form.
// Pure: the same tree always gives the same bytes.
std::string writeDocument(const Node& top);

}  // namespace compose::yaml
