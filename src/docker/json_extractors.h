#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/container.h"

namespace docker {

// Each reads one JSON value of docker's inspection output, in one pass over
// its text. Objects are read in docker's member order; a repeated key keeps
// the place of its first appearance and the value of its last. A value of
// another shape than docker writes (an object where a list belongs, a number
// where a text belongs) yields fewer entries, never an error; only a text
// that is not JSON is one.
template <typename T>
struct JSONReading {
    T value;
    std::optional<std::string> error;  // why the text is not JSON
};

// The strings of an array, decoded; other elements are skipped.
JSONReading<std::vector<std::string>> parseJSONStringArray(std::string_view json);

// The networks object: one endpoint per member, in docker's order, with the
// strings of its "Aliases" and "Links" and the addresses of its "IPAMConfig".
JSONReading<std::vector<NetworkEndpoint>> parseJSONNetworks(std::string_view json);

// One Mount per object of the mounts array. An object without a text
// "Destination" is skipped, since a mount needs somewhere to go; other
// missing or non-text members read as the empty text.
JSONReading<std::vector<Mount>> parseJSONVolumeMounts(std::string_view json);

// One PortBinding per binding, container ports in docker's order; a port
// whose binding list is null or empty gives none.
JSONReading<std::vector<PortBinding>> parseJSONPorts(std::string_view json);

// One TmpfsMount per member of the tmpfs object; options that are not a
// text read as none.
JSONReading<std::vector<TmpfsMount>> parseJSONTmpfs(std::string_view json);

// A JSON string, decoded; any other value gives the empty text.
JSONReading<std::string> parseJSONText(std::string_view json);

// The Config and HostConfig objects; nothing for any other value.
JSONReading<std::optional<ContainerConfig>> parseJSONConfig(std::string_view json);
JSONReading<std::optional<HostConfig>> parseJSONHostConfig(std::string_view json);

}  // namespace docker
