#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/container.h"
#include "docker/docker_client.h"

namespace docker {

// Four JSON values and the plain restart policy name, separated by blanks.
inline constexpr const char* inspectionTemplate =
    "{{json .Config.Env}} {{json .NetworkSettings.Networks}} {{json .Mounts}} "
    "{{json .HostConfig.PortBindings}} {{.HostConfig.RestartPolicy.Name}}";

// What one inspection adds to a listed container.
struct InspectionDetails {
    std::vector<std::string> Env;
    std::vector<std::string> Networks;
    std::vector<Mount> Volumes;
    std::vector<PortBinding> Ports;
    std::string RestartPolicy;

    bool operator==(const InspectionDetails&) const = default;
};

// On error the details are all empty.
struct InspectResult {
    InspectionDetails details;
    std::optional<std::string> error;
};

// Runs `docker inspect` for one container and reads what it prints.
InspectResult inspectContainer(const DockerRunner& runDocker, const std::string& containerID);

// Reads the text the inspection template produces for one container.
// Reading stops early, without error, at a line break or the end of the text
// where a value would begin; a value that is not JSON is an error naming it.
InspectResult readInspectionOutput(std::string_view output);

}  // namespace docker
