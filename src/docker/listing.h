#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "docker/container.h"
#include "docker/docker_client.h"

namespace docker {

// Five values per container, separated by single blanks.
inline constexpr const char* listingTemplate =
    "{{.ID}} {{.Names}} {{.Image}} {{.Label \"com.docker.compose.project\"}} "
    "{{.Label \"com.docker.stack.namespace\"}}";

// Receives each warning's message; the caller adds the time stamp.
using WarningSink = std::function<void(const std::string&)>;

// With an error, `containers` holds what was built before it (possibly
// nothing); the caller must not go on either way.
struct ListResult {
    std::vector<Container> containers;
    std::optional<std::string> error;
};

// Runs `docker ps`, then completes every usable line with its inspection.
// Lines that cannot be used are reported to `warn` and left out.
ListResult listContainers(const DockerRunner& runDocker, const WarningSink& warn);

}  // namespace docker
