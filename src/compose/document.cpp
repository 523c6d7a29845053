#include "compose/document.h"

#include <map>
#include <set>
#include <utility>

namespace compose {
namespace {

using yaml::Node;

bool isPredefinedNetwork(const std::string& name) {
    return name == "host" || name == "none" || name == "bridge";
}

Node listOfEscaped(const std::vector<std::string>& texts) {
    Node list = Node::list();
    for (const std::string& text : texts) list.append(Node::text(escapeDollars(text)));
    return list;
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

Service buildService(const docker::Container& container) {
    Service service;
    Node& serviceConfig = service.config;
    serviceConfig.set("image", Node::text(escapeDollars(container.Image)));
    if (!container.Env.empty()) serviceConfig.set("environment", listOfEscaped(container.Env));

    // A container on exactly one of docker's own networks runs in that mode;
    // otherwise those networks cannot be joined by name and are dropped.
    if (container.Networks.size() == 1 && isPredefinedNetwork(container.Networks[0])) {
        serviceConfig.set("network_mode", Node::text(container.Networks[0]));
    } else {
        Node networks = Node::list();
        for (const std::string& network : container.Networks) {
            if (isPredefinedNetwork(network)) continue;
            networks.append(Node::text(network));
            service.networks.insert(network);
        }
        if (!networks.items().empty()) serviceConfig.set("networks", std::move(networks));
    }

    if (!container.Volumes.empty()) {
        Node volumes = Node::list();
        for (const docker::Mount& mount : container.Volumes) {
            volumes.append(Node::text(escapeDollars(formatMount(mount))));
            if (mount.Type == "volume" && !mount.Name.empty()) service.volumes.insert(mount.Name);
        }
        serviceConfig.set("volumes", std::move(volumes));
    }

    if (!container.Ports.empty()) {
        Node ports = Node::list();
        for (const docker::PortBinding& binding : container.Ports) {
            ports.append(Node::text(escapeDollars(formatPort(binding))));
        }
        serviceConfig.set("ports", std::move(ports));
    }

    if (!container.RestartPolicy.empty()) {
        serviceConfig.set("restart", Node::text(escapeDollars(container.RestartPolicy)));
    }
    return service;
}

}  // namespace

std::string escapeDollars(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '$') escaped += '$';
    }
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
    if (mount.ReadOnly) text += ":ro";
    return text;
}

std::string formatPort(const docker::PortBinding& binding) {
    std::string containerPort = binding.ContainerPort;
    std::string protocol;
    if (size_t slash = containerPort.rfind('/'); slash != std::string::npos) {
        protocol = containerPort.substr(slash + 1);
        containerPort.resize(slash);
    }

    std::string text;
    if (!binding.HostIp.empty()) {
        bool isIPv6 = binding.HostIp.find(':') != std::string::npos;
        text = isIPv6 ? "[" + binding.HostIp + "]:" : binding.HostIp + ":";
    }
    if (!binding.HostPort.empty()) {
        text += binding.HostPort + ":";
    } else if (!text.empty()) {
        text += ":";  // HOSTIP::PORT lets docker pick the host port on that address
    }
    text += containerPort;
    if (!protocol.empty() && protocol != "tcp") text += "/" + protocol;
    return text;
}

Node buildComposeDocument(const std::vector<docker::Container>& containers) {
    // Keyed by name so a later container replaces an earlier one whole,
    // declarations included.
    std::map<std::string, Service> services;
    for (const docker::Container& container : containers) {
        services.insert_or_assign(container.Name, buildService(container));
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
