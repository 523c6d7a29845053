#pragma once

#include <string_view>

#include "parsed_node.h"

namespace compose::yaml::roundtrip {

// Parses the bytes with libyaml's event parser into one document tree.
// Anchors, aliases and more than one document are reported as errors: the
// writer never produces them, so seeing one means the bytes were misread.
ParsedStream readYamlStream(std::string_view bytes);

}  // namespace compose::yaml::roundtrip
