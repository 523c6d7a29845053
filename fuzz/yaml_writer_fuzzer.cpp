// Writes a tree decoded from the input and reads it back with libyaml; any
// disagreement (a text or key that changes, a plain scalar that YAML 1.1
// would type, a shape that differs, bytes a YAML stream may not hold) aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compose/yaml/writer.h"
#include "fuzz_tree_decoder.h"
#include "round_trip_check.h"
#include "yaml11_resolver.h"

namespace {

[[noreturn]] void failWith(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Compiling the resolver's patterns per input would dominate the run;
    // it is immutable once built.
    static const compose::yaml::roundtrip::Yaml11Resolver resolver;

    const compose::yaml::Node tree = compose::yaml::fuzz::decodeFuzzTree(data, size);
    const std::string written = compose::yaml::writeDocument(tree);

    compose::yaml::roundtrip::RoundTripStats stats;
    const auto faults = compose::yaml::roundtrip::checkRoundTrip(tree, written, resolver, stats);
    if (!faults.empty()) failWith(compose::yaml::roundtrip::describeRoundTripFailure(faults, written));

    // The writer is a pure function of the tree.
    if (compose::yaml::writeDocument(tree) != written) {
        failWith("a second write of the same tree gave other bytes\n");
    }
    return 0;
}
