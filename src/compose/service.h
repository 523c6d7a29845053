#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compose/engine_choices.h"
#include "compose/image_comparison.h"
#include "compose/yaml/node.h"
#include "docker/container.h"

namespace compose {

// What a service may refer to in the rest of its stack.
class StackIndex {
public:
    explicit StackIndex(const std::vector<docker::Container>& containers);

    // Whether a container of the stack has this listing ID.
    bool holdsContainer(const std::string& id) const { return ids_.contains(id); }
    // Whether a service of the file is named so (its container's name).
    bool holdsService(const std::string& name) const { return names_.contains(name); }
    // The service keys of the containers compose made for a compose service.
    const std::vector<std::string>* containersOfComposeService(const std::string& service) const;

private:
    std::set<std::string> ids_;
    std::set<std::string> names_;
    std::map<std::string, std::vector<std::string>> containersOfService_;
};

// One service being built: its mapping and the networks and volumes it needs
// declared at the top of the file.
struct ServiceDraft {
    yaml::Node config = yaml::Node::mapping();
    std::set<std::string> networks;
    std::set<std::string> volumes;
};

// What every key of a service is decided from.
struct ServiceContext {
    const docker::Container& container;
    const StackIndex& stack;
    // The image's defaults, or none when they are unknown.
    const docker::ContainerConfig* imageDefaults;
    // What the container's engine chose by itself.
    const EngineChoices& engine;
};

// Each family of keys sets its own keys; where a key is left out, the file
// leaves the setting to the image or the engine.

// image, environment, ports, restart.
void addBasicKeys(ServiceDraft& service, const ServiceContext& context);
// volumes, tmpfs.
void addStorageKeys(ServiceDraft& service, const ServiceContext& context);
// network_mode, networks (aliases, static addresses), links, external_links.
void addNetworkKeys(ServiceDraft& service, const ServiceContext& context);
// What the container's Config holds beyond the image's: container_name,
// entrypoint, command, user, working_dir, stop_signal, stop_grace_period,
// healthcheck, labels, hostname, domainname, tty, stdin_open, expose,
// mac_address, depends_on.
void addConfigKeys(ServiceDraft& service, const ServiceContext& context);
// What its HostConfig holds beyond the engine's defaults: capabilities,
// devices, DNS, security, limits, logging, namespaces and the like.
void addHostKeys(ServiceDraft& service, const ServiceContext& context);

// A mode that joins another container's namespace ("container:FULLID") as
// compose writes it: "service:NAME" for a container of the file,
// "container:NAME" for another listed one, else "container:FULLID" as docker
// gave it.
std::string formatJoinedMode(const ServiceContext& context, std::string_view fullId);

// A list of texts from docker, each with its dollars doubled.
yaml::Node listOfEscaped(const std::vector<std::string>& texts);

}  // namespace compose
