#include <optional>
#include <set>
#include <utility>

#include "compose/formats.h"
#include "compose/service.h"

namespace compose {
namespace {

using yaml::Node;

// What one network of the service keeps beyond its name.
struct NetworkEntry {
    std::string name;
    std::vector<std::string> aliases;
    docker::StaticAddresses addresses;

    bool keepsAnything() const {
        return !aliases.empty() || !addresses.IPv4Address.empty() || !addresses.IPv6Address.empty();
    }
};

// The aliases worth keeping on one network: compose gives every container
// its own name and docker its short ID anyway, so only the others (a compose
// service name such as "db") need the file. In order of their names: docker
// lists them in the order the container got them, and a container brought up
// from the file gets them in another (its own name first, the hostname
// before the file's aliases), so docker's order would change the file on the
// next export.
std::vector<std::string> keptAliases(const docker::Container& container, const docker::NetworkEndpoint& endpoint) {
    std::set<std::string> kept(endpoint.Aliases.begin(), endpoint.Aliases.end());
    kept.erase(container.Name);
    kept.erase(container.ID);
    return {kept.begin(), kept.end()};
}

// A list of the network names, or, once any network keeps an alias or a
// static address, a mapping from each name to what it keeps (an empty
// mapping for nothing).
void setNetworks(ServiceDraft& service, const ServiceContext& context) {
    const docker::Container& container = context.container;
    // Static addresses belong to the whole-container reading; an output
    // without it gives the file it always gave.
    const bool keepsAddresses = container.Inspected.ImageId.has_value();
    std::vector<NetworkEntry> networks;
    bool anyKept = false;
    for (const docker::NetworkEndpoint& endpoint : container.Inspected.Networks) {
        if (context.engine.predefinedNetworkMode(endpoint.Name)) continue;
        NetworkEntry& entry = networks.emplace_back(NetworkEntry{endpoint.Name, keptAliases(container, endpoint), {}});
        if (keepsAddresses) entry.addresses = endpoint.IPAMConfig;
        anyKept = anyKept || entry.keepsAnything();
        service.networks.insert(endpoint.Name);
    }
    if (networks.empty()) return;

    Node node = anyKept ? Node::mapping() : Node::list();
    for (const NetworkEntry& entry : networks) {
        if (!anyKept) {
            node.append(Node::text(entry.name));
            continue;
        }
        Node endpoint = Node::mapping();
        if (!entry.aliases.empty()) endpoint.set("aliases", listOfEscaped(entry.aliases));
        if (!entry.addresses.IPv4Address.empty()) {
            endpoint.set("ipv4_address", Node::text(escapeDollars(entry.addresses.IPv4Address)));
        }
        if (!entry.addresses.IPv6Address.empty()) {
            endpoint.set("ipv6_address", Node::text(escapeDollars(entry.addresses.IPv6Address)));
        }
        node.set(entry.name, std::move(endpoint));
    }
    service.config.set("networks", std::move(node));
}

// compose keeps a service's links in its endpoints ("CONTAINER:ALIAS", the
// same on every network): a link to a container of the file is a link to its
// service, any other an external link.
void setLinks(ServiceDraft& service, const ServiceContext& context) {
    std::vector<std::string> links;
    std::vector<std::string> externalLinks;
    std::set<std::string> seen;
    for (const docker::NetworkEndpoint& endpoint : context.container.Inspected.Networks) {
        for (const std::string& link : endpoint.Links) {
            if (!seen.insert(link).second) continue;
            std::string target = link.substr(0, link.find(':'));
            (context.stack.holdsService(target) ? links : externalLinks).push_back(link);
        }
    }
    if (!links.empty()) service.config.set("links", listOfEscaped(links));
    if (!externalLinks.empty()) service.config.set("external_links", listOfEscaped(externalLinks));
}

// The mode of a container on exactly one of the engine's own networks, or
// on none at all: podman reports no network for the host and none modes,
// which only the network mode names.
std::optional<std::string> predefinedMode(const ServiceContext& context) {
    const docker::Inspection& inspected = context.container.Inspected;
    if (inspected.Networks.size() == 1) return context.engine.predefinedNetworkMode(inspected.Networks[0].Name);
    if (inspected.Networks.empty() && (inspected.NetworkMode == "host" || inspected.NetworkMode == "none")) {
        return inspected.NetworkMode;
    }
    return std::nullopt;
}

}  // namespace

void addNetworkKeys(ServiceDraft& service, const ServiceContext& context) {
    const docker::Inspection& inspected = context.container.Inspected;
    // A container sharing another's network has none of its own. One on
    // exactly one of the engine's own networks runs in that mode; otherwise
    // those networks cannot be joined by name and are dropped.
    if (std::optional<std::string_view> fullId = docker::joinedContainerId(inspected.NetworkMode)) {
        service.config.set("network_mode", Node::text(formatJoinedMode(context, *fullId)));
    } else if (std::optional<std::string> mode = predefinedMode(context)) {
        service.config.set("network_mode", Node::text(*mode));
    } else {
        setNetworks(service, context);
    }
    if (inspected.ImageId) setLinks(service, context);
}

}  // namespace compose
