#include "compose/document.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace compose {
namespace {

using yaml::Node;

bool isPredefinedNetwork(const std::string& name) {
    return name == "host" || name == "none" || name == "bridge";
}

Node listOfEscaped(const std::vector<std::string>& texts) {
    std::vector<Node> items;
    items.reserve(texts.size());
    for (const std::string& text : texts) items.push_back(Node::text(escapeDollars(text)));
    return Node::list(std::move(items));
}

Node externalDeclarations(const std::set<std::string>& names) {
    Node declarations = Node::mapping();
    for (const std::string& name : names) {
        Node declaration = Node::mapping();
        declaration.set("external", Node::boolean(true));
        declarations.set(name, std::move(declaration));
    }
    return declarations;
}

// What one service contributes: its mapping and the names it needs declared.
struct Service {
    Node config = Node::mapping();
    std::set<std::string> networks;
    std::set<std::string> volumes;
};

// docker's ps cuts the digest off the image; Config.Image still has it, and
// only the digest brings back the very image that ran. Without one the
// listing's image stays: for a tag that moved on it is the image ID.
const std::string& imageOf(const docker::Container& container) {
    const std::string& configImage = container.Inspected.ConfigImage;
    if (configImage.find('@') != std::string::npos) return configImage;
    return container.Image;
}

std::string restartOf(const docker::Inspection& inspected) {
    if (inspected.RestartPolicy == "on-failure" && inspected.MaximumRetryCount > 0) {
        return inspected.RestartPolicy + ":" + std::to_string(inspected.MaximumRetryCount);
    }
    return inspected.RestartPolicy;
}

// For a container sharing another's network stack: that container as a
// service of this file, else by its name, else by the full ID docker gave.
std::optional<std::string> sharedNetworkMode(const docker::Container& container,
                                             const std::vector<docker::Container>& stack) {
    std::optional<std::string_view> fullId = docker::joinedContainerId(container.Inspected.NetworkMode);
    if (!fullId) return std::nullopt;
    const std::optional<docker::ListedContainer>& joined = container.NetworkModeContainer;
    if (!joined) return "container:" + escapeDollars(*fullId);
    bool inStack = std::any_of(stack.begin(), stack.end(),
                               [&](const docker::Container& member) { return member.ID == joined->ID; });
    return (inStack ? "service:" : "container:") + joined->Name;
}

// The aliases worth keeping on one network: compose gives every container
// its own name and docker its short ID anyway, so only the others (a compose
// service name such as "db") need the file.
std::vector<std::string> keptAliases(const docker::Container& container, const docker::NetworkEndpoint& endpoint) {
    std::vector<std::string> kept;
    std::set<std::string> seen = {container.Name, container.ID};
    for (const std::string& alias : endpoint.Aliases) {
        if (seen.insert(alias).second) kept.push_back(alias);
    }
    return kept;
}

// A list of the network names, or, once any network keeps an alias, a
// mapping from each name to its aliases (an empty mapping for none).
void setNetworks(Service& service, const docker::Container& container) {
    std::vector<std::pair<std::string, std::vector<std::string>>> networks;
    bool anyAlias = false;
    for (const docker::NetworkEndpoint& endpoint : container.Inspected.Networks) {
        if (isPredefinedNetwork(endpoint.Name)) continue;
        networks.emplace_back(endpoint.Name, keptAliases(container, endpoint));
        anyAlias = anyAlias || !networks.back().second.empty();
        service.networks.insert(endpoint.Name);
    }
    if (networks.empty()) return;

    Node node = anyAlias ? Node::mapping() : Node::list();
    for (const auto& [network, aliases] : networks) {
        if (!anyAlias) {
            node.append(Node::text(network));
            continue;
        }
        Node endpoint = Node::mapping();
        if (!aliases.empty()) endpoint.set("aliases", listOfEscaped(aliases));
        node.set(network, std::move(endpoint));
    }
    service.config.set("networks", std::move(node));
}

// docker reports mounts in a different order on every inspect; by
// destination the same stack always gives the same file. `tmpfs` picks the
// tmpfs mounts, or every other kind.
std::vector<const docker::Mount*> mountsByDestination(const std::vector<docker::Mount>& mounts, bool tmpfs) {
    std::vector<const docker::Mount*> picked;
    for (const docker::Mount& mount : mounts) {
        if ((mount.Type == "tmpfs") == tmpfs) picked.push_back(&mount);
    }
    std::stable_sort(picked.begin(), picked.end(), [](const docker::Mount* left, const docker::Mount* right) {
        return left->Destination < right->Destination;
    });
    return picked;
}

// tmpfs storage lives in memory; as a volume it would land on disk. Both
// kinds docker reports go here: `--tmpfs` members with their options (docker
// prints them in a fixed order), then tmpfs mounts at paths not listed yet.
Node tmpfsList(const docker::Container& container) {
    Node list = Node::list();
    std::set<std::string> listed;
    for (const docker::TmpfsMount& tmpfs : container.Inspected.Tmpfs) {
        if (!listed.insert(tmpfs.Path).second) continue;
        std::string text = tmpfs.Options.empty() ? tmpfs.Path : tmpfs.Path + ":" + tmpfs.Options;
        list.append(Node::text(escapeDollars(text)));
    }
    for (const docker::Mount* mount : mountsByDestination(container.Inspected.Mounts, true)) {
        if (listed.insert(mount->Destination).second) list.append(Node::text(escapeDollars(mount->Destination)));
    }
    return list;
}

Service buildService(const docker::Container& container, const std::vector<docker::Container>& stack) {
    Service service;
    Node& serviceConfig = service.config;
    const docker::Inspection& inspected = container.Inspected;
    serviceConfig.set("image", Node::text(escapeDollars(imageOf(container))));
    if (!inspected.Env.empty()) serviceConfig.set("environment", listOfEscaped(inspected.Env));

    // A container sharing another's network has none of its own. One on
    // exactly one of docker's own networks runs in that mode; otherwise those
    // networks cannot be joined by name and are dropped.
    if (std::optional<std::string> shared = sharedNetworkMode(container, stack)) {
        serviceConfig.set("network_mode", Node::text(*shared));
    } else if (inspected.Networks.size() == 1 && isPredefinedNetwork(inspected.Networks[0].Name)) {
        serviceConfig.set("network_mode", Node::text(inspected.Networks[0].Name));
    } else {
        setNetworks(service, container);
    }

    std::vector<const docker::Mount*> mounts = mountsByDestination(container.Inspected.Mounts, false);
    if (!mounts.empty()) {
        Node volumes = Node::list();
        for (const docker::Mount* mount : mounts) {
            volumes.append(Node::text(escapeDollars(formatMount(*mount))));
            if (mount->Type == "volume" && !mount->Name.empty()) service.volumes.insert(mount->Name);
        }
        serviceConfig.set("volumes", std::move(volumes));
    }

    Node tmpfs = tmpfsList(container);
    if (!tmpfs.items().empty()) serviceConfig.set("tmpfs", std::move(tmpfs));

    if (!inspected.Ports.empty()) {
        std::vector<Node> ports;
        ports.reserve(inspected.Ports.size());
        for (const docker::PortBinding& binding : inspected.Ports) {
            ports.push_back(Node::text(escapeDollars(formatPort(binding))));
        }
        serviceConfig.set("ports", Node::list(std::move(ports)));
    }

    if (!inspected.RestartPolicy.empty()) {
        serviceConfig.set("restart", Node::text(escapeDollars(restartOf(inspected))));
    }
    return service;
}

}  // namespace

std::string escapeDollars(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Whole runs up to and including each dollar, then the dollar once more.
    for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos; dollar = text.find('$')) {
        escaped.append(text.substr(0, dollar + 1));
        escaped += '$';
        text.remove_prefix(dollar + 1);
    }
    escaped.append(text);
    return escaped;
}

std::string formatMount(const docker::Mount& mount) {
    std::string source;
    if (mount.Type == "bind" || mount.Type == "npipe") source = mount.Source;
    if (mount.Type == "volume") source = mount.Name;
    // Without a source the mount can only be recreated as an anonymous volume;
    // ":DESTINATION" would be refused by compose.
    if (source.empty()) return mount.Destination;
    std::string text = source + ":" + mount.Destination;
    // rprivate is docker's default; any other propagation must be asked for.
    bool keepsPropagation = mount.Type == "bind" && !mount.Propagation.empty() && mount.Propagation != "rprivate";
    if (mount.ReadOnly && keepsPropagation) {
        text += ":ro," + mount.Propagation;
    } else if (mount.ReadOnly) {
        text += ":ro";
    } else if (keepsPropagation) {
        text += ":" + mount.Propagation;
    }
    return text;
}

std::string formatPort(const docker::PortBinding& binding) {
    std::string_view containerPort = binding.ContainerPort;
    std::string_view protocol;
    if (size_t slash = containerPort.rfind('/'); slash != std::string_view::npos) {
        protocol = containerPort.substr(slash + 1);
        containerPort = containerPort.substr(0, slash);
    }

    // Appended piece by piece: a container of many ports formats each one.
    std::string text;
    if (!binding.HostIp.empty()) {
        const bool isIPv6 = binding.HostIp.find(':') != std::string::npos;
        if (isIPv6) text += '[';
        text += binding.HostIp;
        text += isIPv6 ? "]:" : ":";
    }
    if (!binding.HostPort.empty()) {
        text += binding.HostPort;
        text += ':';
    } else if (!text.empty()) {
        text += ':';  // HOSTIP::PORT lets docker pick the host port on that address
    }
    text += containerPort;
    if (!protocol.empty() && protocol != "tcp") {
        text += '/';
        text += protocol;
    }
    return text;
}

Node buildComposeDocument(const std::vector<docker::Container>& containers) {
    // Keyed by name so a later container replaces an earlier one whole,
    // declarations included.
    std::map<std::string, Service> services;
    for (const docker::Container& container : containers) {
        services.insert_or_assign(container.Name, buildService(container, containers));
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
