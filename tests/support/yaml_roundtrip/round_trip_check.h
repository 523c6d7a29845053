#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "compose/yaml/node.h"
#include "yaml11_resolver.h"

namespace compose::yaml::roundtrip {

// What the checked documents exercised, so a test can tell a passing
// property from one whose inputs stopped reaching the interesting forms.
struct RoundTripStats {
    size_t documents = 0;
    size_t plain = 0;
    size_t singleQuoted = 0;
    size_t doubleQuoted = 0;
    size_t literal = 0;
    size_t binary = 0;
    size_t foldedLines = 0;     // quoted or plain scalars spread over several lines
    size_t explicitKeys = 0;
    size_t booleans = 0;
    size_t deliberatePlain = 0;  // plain texts YAML 1.1 types, left plain on purpose

    void add(const RoundTripStats& other);
};

// Parses the bytes written for tree back with libyaml and returns every
// disagreement: a text or key that reads back differently, a plain scalar
// that YAML 1.1 would type, a boolean that is no plain true/false, a shape
// that differs, a key in the wrong key form, or bytes a YAML stream may not
// hold. An empty result means the round trip holds.
std::vector<std::string> checkRoundTrip(const Node& tree, std::string_view written, const Yaml11Resolver& resolver,
                                        RoundTripStats& stats);

// The faults and the written document in one readable message.
std::string describeRoundTripFailure(const std::vector<std::string>& faults, std::string_view written);

}  // namespace compose::yaml::roundtrip
