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

// The same five values in the form podman's ps takes: it has no `.Label`
// function (and docker's Labels is a text, which `index` refuses).
inline constexpr const char* labelIndexListingTemplate =
    "{{.ID}} {{.Names}} {{.Image}} {{index .Labels \"com.docker.compose.project\"}} "
    "{{index .Labels \"com.docker.stack.namespace\"}}";

// Receives each warning's message; the caller adds the time stamp.
using WarningSink = std::function<void(const std::string&)>;

// With an error, `containers` holds what was built before it (possibly
// nothing); the caller must not go on either way.
struct ListResult {
    std::vector<Container> containers;
    std::optional<std::string> error;
};

// Runs `docker ps`, then completes every usable line with its inspection.
// Lines that cannot be used are reported to `warn` and left out. A `ps` that
// fails is run once more with the label-index template; when that fails too,
// the first run's error is the one returned.
ListResult listContainers(const DockerRunner& runDocker, const WarningSink& warn);

}  // namespace docker
