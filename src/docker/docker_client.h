#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process.h"

namespace docker {

using RunResult = platform::RunResult;

// Runs `docker` with the given arguments (without the program name).
// The listing and inspection take one of these, so tests can replay outputs
// without starting processes.
using DockerRunner = std::function<RunResult(const std::vector<std::string>& args)>;

// The real runner: looks docker up afresh for every run, then starts it.
RunResult runDocker(const std::vector<std::string>& args);

}  // namespace docker
