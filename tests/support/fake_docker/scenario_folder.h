#pragma once

// The fake docker's scenario folder (README.md): the script it answers from
// and the log of the calls it was given.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "docker_script.h"

namespace fake_docker {

// Appends the call to calls.log and returns its number, counted from 1 over
// the whole log.
std::size_t recordCall(const std::filesystem::path& scenario, const std::vector<std::string>& args);

// The part of the scenario that can answer this call: its numbered and exact
// replies, `ps`, the switches, and the entries of the containers or images
// it names. Reading no more keeps a run cheap in a scenario of thousands of
// containers.
test_support::DockerScript readScenario(const std::filesystem::path& scenario, const std::vector<std::string>& args,
                                        std::size_t callNumber);

}  // namespace fake_docker
