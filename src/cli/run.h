#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/docker_client.h"
#include "platform/file_set.h"

namespace cli {

// Where the run's text goes. Each call hands over one whole message (a log
// line, the listing), which the real console writes out in full; tests
// collect the text.
struct Console {
    std::function<void(std::string_view)> out;
    std::function<void(std::string_view)> err;
};

// Everything the run driver takes from the outside world.
struct RunEnvironment {
    docker::DockerRunner runDocker;
    platform::FileSetWriter writeFiles;
    Console console;
    // The local date and time as "YYYY/MM/DD HH:MM:SS".
    std::function<std::string()> localTimestamp;
};

// The whole run: parse args (args[0] is the program name), list, group, then
// list the stacks, refuse a Swarm stack or export one. Returns the exit status.
int run(const std::vector<std::string>& args, const RunEnvironment& environment);

}  // namespace cli
