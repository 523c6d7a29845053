#include "docker/docker_client.h"

#include "docker/lookup.h"

namespace docker {

RunResult runDocker(const std::vector<std::string>& args) {
    LookupResult found = findExecutable("docker");
    if (found.error) return {{}, found.error};
    return runProcess(found.path, args);
}

}  // namespace docker
