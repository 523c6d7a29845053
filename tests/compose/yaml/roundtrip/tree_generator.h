#pragma once

#include <string>

#include "compose/yaml/node.h"
#include "prng.h"
#include "text_generator.h"

namespace compose::yaml::roundtrip {

// Document trees for the round trip, all drawn from one generator so a seed
// fixes every document.
class TreeGenerator {
public:
    TreeGenerator(Prng& prng, TextGenerator& texts) : prng_(prng), texts_(texts) {}

    // One text in every place a text can stand: top-level key and value,
    // service name, service key, list item at two depths, explicit key (long
    // and multi-line) with each kind of value after its ":".
    Node placeEverywhere(const std::string& text);

    // services -> name -> image, environment, ports, ... with the top-level
    // networks and volumes declarations, filled with generated texts.
    Node composeDocument();

    // Any shape: nested lists and mappings, empty ones, booleans, and a
    // top node that is not always a mapping.
    Node randomDocument();

private:
    Node randomNode(int depth);
    Node textList(size_t maxItems);

    Prng& prng_;
    TextGenerator& texts_;
};

}  // namespace compose::yaml::roundtrip
