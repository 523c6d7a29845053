#pragma once

#include <cstddef>
#include <cstdint>

#include "compose/yaml/node.h"

namespace compose::yaml::fuzz {

// Turns arbitrary bytes into a document tree: each byte in turn picks a node
// kind and a size, then the bytes of a text (raw, built from YAML-hostile
// tokens, from code points of every class, or a token repeated into a long
// line). Every input gives a tree, so no mutation is wasted.
Node decodeFuzzTree(const std::uint8_t* data, std::size_t size);

}  // namespace compose::yaml::fuzz
