#include "compose/document.h"

#include <map>
#include <set>
#include <utility>

#include "compose/service.h"

namespace compose {
namespace {

using yaml::Node;

Node externalDeclarations(const std::set<std::string>& names) {
    Node declarations = Node::mapping();
    for (const std::string& name : names) {
        Node declaration = Node::mapping();
        declaration.set("external", Node::boolean(true));
        declarations.set(name, std::move(declaration));
    }
    return declarations;
}

ServiceDraft buildService(const ServiceContext& context) {
    ServiceDraft service;
    addBasicKeys(service, context);
    addNetworkKeys(service, context);
    addStorageKeys(service, context);
    addConfigKeys(service, context);
    addHostKeys(service, context);
    return service;
}

const docker::ContainerConfig* defaultsOf(const docker::Container& container, const docker::ImageDefaults& defaults) {
    if (!container.Inspected.ImageId) return nullptr;
    auto found = defaults.find(*container.Inspected.ImageId);
    return found == defaults.end() ? nullptr : &found->second;
}

}  // namespace

Node buildComposeDocument(const std::vector<docker::Container>& containers, const docker::ImageDefaults& imageDefaults) {
    const StackIndex stack(containers);
    // Keyed by name so a later container replaces an earlier one whole,
    // declarations included.
    std::map<std::string, ServiceDraft> services;
    for (const docker::Container& container : containers) {
        const EngineChoices engine(container.Inspected);
        services.insert_or_assign(container.Name,
                                  buildService({container, stack, defaultsOf(container, imageDefaults), engine}));
    }

    Node servicesNode = Node::mapping();
    std::set<std::string> networks;
    std::set<std::string> volumes;
    for (auto& [name, service] : services) {
        networks.insert(service.networks.begin(), service.networks.end());
        volumes.insert(service.volumes.begin(), service.volumes.end());
        servicesNode.set(name, std::move(service.config));
    }

    Node composeConfig = Node::mapping();
    composeConfig.set("services", std::move(servicesNode));
    if (!networks.empty()) composeConfig.set("networks", externalDeclarations(networks));
    if (!volumes.empty()) composeConfig.set("volumes", externalDeclarations(volumes));
    return composeConfig;
}

}  // namespace compose
