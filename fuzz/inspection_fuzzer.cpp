// Arbitrary bytes as the output of one inspection: the reader must end, and
// either fail naming one of the template's pieces with nothing filled in, or
// give a restart policy that holds no blank, no line break and no double
// quote at its ends, and a Config or HostConfig only for an output that
// reached the image ID before them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "docker/inspection.h"
#include "fuzz_input.h"

namespace {

constexpr std::string_view kErrorStart = "unreadable docker inspect output: ";
// The template's JSON pieces; the restart policy and retry count are read
// as plain words and cannot fail.
constexpr std::array<std::string_view, 10> kPieceNames = {
    "environment: ",  "networks: ", "volumes: ",  "ports: ",  "tmpfs: ",
    "network mode: ", "image: ",    "image ID: ", "config: ", "host config: "};

bool namesAPiece(std::string_view error) {
    if (!error.starts_with(kErrorStart)) return false;
    error.remove_prefix(kErrorStart.size());
    for (std::string_view name : kPieceNames) {
        if (error.starts_with(name) && error.size() > name.size()) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    const docker::InspectResult result = docker::readInspectionOutput(output);
    if (result.error) {
        if (!namesAPiece(*result.error)) fuzzing::failWith("error names no piece: " + fuzzing::showBytes(*result.error));
        if (result.inspection != docker::Inspection{}) fuzzing::failWith("a failed inspection kept details");
        return 0;
    }
    const std::string& policy = result.inspection.RestartPolicy;
    if (policy.find_first_of(" \r\n") != std::string::npos || policy.starts_with('"') || policy.ends_with('"')) {
        fuzzing::failWith("restart policy " + fuzzing::showBytes(policy));
    }
    // The Config and HostConfig come after the image ID: an output that ended
    // before it cannot have them.
    const docker::Inspection& inspected = result.inspection;
    if (!inspected.ImageId && (inspected.Config || inspected.Host)) {
        fuzzing::failWith("a Config or HostConfig without the image ID before it");
    }
    return 0;
}
