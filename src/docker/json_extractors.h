#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "docker/container.h"

namespace docker {

// Each takes one value of docker's inspection output, already parsed with
// member order kept. A value of another shape than docker writes (an object
// where a list belongs, a number where a text belongs) yields fewer entries,
// never an error.

// The strings of an array, decoded; other elements are skipped.
std::vector<std::string> parseJSONStringArray(const nlohmann::ordered_json& value);

// The member names of the networks object, in docker's order.
std::vector<std::string> parseJSONNetworkNames(const nlohmann::ordered_json& value);

// One Mount per object of the mounts array. An object without a text
// "Destination" is skipped, since a mount needs somewhere to go; other
// missing or non-text members read as the empty text.
std::vector<Mount> parseJSONVolumeMounts(const nlohmann::ordered_json& value);

// One PortBinding per binding, container ports in docker's order; a port
// whose binding list is null or empty gives none.
std::vector<PortBinding> parseJSONPorts(const nlohmann::ordered_json& value);

}  // namespace docker
