#include "docker/json_extractors.h"

namespace docker {

namespace {

std::string readTextMember(const nlohmann::ordered_json& object, const char* key) {
    auto member = object.find(key);
    if (member == object.end() || !member->is_string()) return {};
    return member->get<std::string>();
}

}  // namespace

std::vector<std::string> parseJSONStringArray(const nlohmann::ordered_json& value) {
    std::vector<std::string> strings;
    if (!value.is_array()) return strings;
    for (const auto& element : value) {
        if (element.is_string()) strings.push_back(element.get<std::string>());
    }
    return strings;
}

std::vector<std::string> parseJSONNetworkNames(const nlohmann::ordered_json& value) {
    std::vector<std::string> names;
    if (!value.is_object()) return names;
    for (const auto& member : value.items()) names.push_back(member.key());
    return names;
}

std::vector<Mount> parseJSONVolumeMounts(const nlohmann::ordered_json& value) {
    std::vector<Mount> mounts;
    if (!value.is_array()) return mounts;
    for (const auto& element : value) {
        if (!element.is_object()) continue;
        auto destination = element.find("Destination");
        if (destination == element.end() || !destination->is_string()) continue;
        Mount mount;
        mount.Type = readTextMember(element, "Type");
        mount.Name = readTextMember(element, "Name");
        mount.Source = readTextMember(element, "Source");
        mount.Destination = destination->get<std::string>();
        auto readWrite = element.find("RW");
        mount.ReadOnly = readWrite != element.end() && readWrite->is_boolean() && !readWrite->get<bool>();
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<PortBinding> parseJSONPorts(const nlohmann::ordered_json& value) {
    std::vector<PortBinding> bindings;
    if (!value.is_object()) return bindings;
    for (const auto& port : value.items()) {
        if (!port.value().is_array()) continue;
        for (const auto& binding : port.value()) {
            if (!binding.is_object()) continue;
            bindings.push_back({port.key(), readTextMember(binding, "HostIp"), readTextMember(binding, "HostPort")});
        }
    }
    return bindings;
}

}  // namespace docker
