/*
 * Turns a stack's containers into a compose document tree plus the seccomp profiles its services
 * refer to. Containers are first reduced to one per name, then each becomes a draft holding its
 * config node and the networks and volumes it uses. Drafts are built in the writer's key order but
 * assembled in byte order, so position links the two passes. One SecurityProfileFiles is shared by
 * all the drafts and is emptied only once they are built.
 */
#include "compose/document.h"

#include <map>
#include <set>
#include <utility>

#include "compose/service.h"
#include "compose/yaml/key_order.h"

namespace compose {
namespace {

using yaml::Node;

// Gives each name a mapping with external set to true. The set has already merged names shared by
// several services, so each is declared once.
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

// The result points into defaults, so that map must outlive it. Null means the container has no
// image ID or the map has no entry for it.
const docker::ContainerConfig* defaultsOf(const docker::Container& container, const docker::ImageDefaults& defaults) {
    if (!container.Inspected.ImageId) return nullptr;
    auto found = defaults.find(*container.Inspected.ImageId);
    return found == defaults.end() ? nullptr : &found->second;
}

}  // namespace

ComposeProject buildComposeDocument(const std::vector<docker::Container>& containers,
                                    const docker::ImageDefaults& imageDefaults, std::string_view composeFileName) {
    const StackIndex stack(containers);
    // Keyed by name so a later container replaces an earlier one whole,
    // declarations included.
    std::map<std::string, const docker::Container*> containerOfService;
    for (const docker::Container& container : containers) containerOfService.insert_or_assign(container.Name, &container);

    // Built in the order the writer puts the services in, since a profile's
    // name depends on the profiles before it in the file.
    std::vector<std::string_view> keys;
    // Runs parallel to keys: the same index gives a service's name and its container. The names
    // are views into containerOfService, which must stay unchanged while they are used.
    std::vector<const docker::Container*> byKey;
    for (const auto& [name, container] : containerOfService) {
        keys.push_back(name);
        byKey.push_back(container);
    }
    SecurityProfileFiles securityProfiles(composeFileName);
    std::vector<ServiceDraft> drafts(byKey.size());
    for (std::size_t position : yaml::sortKeyPositions(keys)) {
        const docker::Container& container = *byKey[position];
        const EngineChoices engine(container.Inspected);
        // Stored by byte-order position, whatever the build order: if sorting yields 1 then 0,
        // drafts[1] is built first and claims its profile name first, yet still follows drafts[0]
        // in the assembly below.
        drafts[position] =
            buildService({container, stack, defaultsOf(container, imageDefaults), engine, securityProfiles});
    }

    Node servicesNode = Node::mapping();
    std::set<std::string> networks;
    std::set<std::string> volumes;
    // Set in byte order, as the writer has always been handed them.
    for (std::size_t position = 0; position < drafts.size(); ++position) {
        ServiceDraft& service = drafts[position];
        networks.insert(service.networks.begin(), service.networks.end());
        volumes.insert(service.volumes.begin(), service.volumes.end());
        servicesNode.set(std::string(keys[position]), std::move(service.config));
    }

    Node composeConfig = Node::mapping();
    composeConfig.set("services", std::move(servicesNode));
    if (!networks.empty()) composeConfig.set("networks", externalDeclarations(networks));
    if (!volumes.empty()) composeConfig.set("volumes", externalDeclarations(volumes));
    return {std::move(composeConfig), securityProfiles.takeProfiles()};
}

}  // namespace compose
