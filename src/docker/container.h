#pragma once

#include <map>
#include <string>
#include <vector>

namespace docker {

// One mount as docker reports it; the compose side turns it into
// SOURCE:DESTINATION[:ro], NAME:DESTINATION[:ro] or DESTINATION alone.
struct Mount {
    std::string Type;         // "bind", "volume", "tmpfs", "npipe", ...
    std::string Name;         // volume name (named volumes only)
    std::string Source;       // host path (bind mounts)
    std::string Destination;  // path inside the container
    bool ReadOnly = false;    // docker's "RW": false

    bool operator==(const Mount&) const = default;
};

// One host binding of a container port, e.g. {"80/tcp", "", "8080"}.
struct PortBinding {
    std::string ContainerPort;  // docker's key: "80/tcp", "53/udp"
    std::string HostIp;         // empty when bound on every address
    std::string HostPort;       // empty when docker picks the port

    bool operator==(const PortBinding&) const = default;
};

inline constexpr const char* composeProjectLabel = "com.docker.compose.project";
inline constexpr const char* stackNamespaceLabel = "com.docker.stack.namespace";

// One container as read from docker: filled once by the listing, then only read.
struct Container {
    std::string ID;
    std::string Name;
    std::string Image;
    // Always exactly the two label keys above; a missing label is the empty text.
    std::map<std::string, std::string> Labels;
    std::vector<std::string> Env;
    std::vector<std::string> Networks;
    std::vector<Mount> Volumes;
    std::vector<PortBinding> Ports;
    std::string RestartPolicy;

    bool operator==(const Container&) const = default;
};

}  // namespace docker
