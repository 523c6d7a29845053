#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/container.h"
#include "docker/docker_client.h"

namespace docker {

// Four JSON values and the plain restart policy name, then the retry count
// and six more JSON values, separated by blanks: the tmpfs members, network
// mode and image reference, then the image ID and the whole Config and
// HostConfig. The later pieces stand at the end so that an output of a
// shorter form still reads the same.
inline constexpr const char* inspectionTemplate =
    "{{json .Config.Env}} {{json .NetworkSettings.Networks}} {{json .Mounts}} "
    "{{json .HostConfig.PortBindings}} {{.HostConfig.RestartPolicy.Name}} "
    "{{.HostConfig.RestartPolicy.MaximumRetryCount}} {{json .HostConfig.Tmpfs}} "
    "{{json .HostConfig.NetworkMode}} {{json .Config.Image}} "
    "{{json .Image}} {{json .Config}} {{json .HostConfig}}";

// On error the inspection is empty.
struct InspectResult {
    Inspection inspection;
    std::optional<std::string> error;
};

// Runs `docker inspect` for one container and reads what it prints.
InspectResult inspectContainer(const DockerRunner& runDocker, const std::string& containerID);

// Reads the text the inspection template produces for one container.
// Reading stops early, without error, at a line break or the end of the text
// where a piece would begin; what was not reached stays empty. A value that
// is not JSON is an error naming its piece.
InspectResult readInspectionOutput(std::string_view output);

}  // namespace docker
