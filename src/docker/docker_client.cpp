/*
 * Finds docker on every call and runs it; a failed lookup returns as the run's error.
 */
#include "docker/docker_client.h"

#include "platform/lookup.h"

namespace docker {

RunResult runDocker(const std::vector<std::string>& args) {
    platform::LookupResult found = platform::findExecutable("docker");
    if (found.error) return {{}, found.error};
    return platform::runProcess(found.path, args);
}

}  // namespace docker
