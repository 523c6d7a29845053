#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
    // Default-initialised so that mounts written without it stay complete.
    std::string Propagation = {};  // "rprivate", "rslave", ...; empty for volumes

    bool operator==(const Mount&) const = default;
};

// One host binding of a container port, e.g. {"80/tcp", "", "8080"}.
struct PortBinding {
    std::string ContainerPort;  // docker's key: "80/tcp", "53/udp"
    std::string HostIp;         // empty when bound on every address
    std::string HostPort;       // empty when docker picks the port

    bool operator==(const PortBinding&) const = default;
};

// One member of docker's HostConfig.Tmpfs (`--tmpfs PATH[:OPTIONS]`).
struct TmpfsMount {
    std::string Path;
    std::string Options;  // "rw,size=64m", or empty

    bool operator==(const TmpfsMount&) const = default;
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
    // The container's aliases on each of its networks, in docker's order and
    // as docker reports them (its own name and ID included); networks
    // without aliases have no entry.
    std::map<std::string, std::vector<std::string>> NetworkAliases;
    // HostConfig.RestartPolicy.MaximumRetryCount; 0 when docker did not say.
    std::uint64_t MaximumRetryCount = 0;
    std::vector<TmpfsMount> Tmpfs;
    // HostConfig.NetworkMode ("default", "host", "container:FULLID", ...).
    std::string NetworkMode;
    // Config.Image: the reference the container was created from, digest
    // included, which `docker ps` cuts off.
    std::string ConfigImage;
    // For a NetworkMode "container:FULLID": the name of the listed container
    // whose listing ID starts FULLID, or empty when none was listed.
    std::string NetworkModeContainer;

    bool operator==(const Container&) const = default;
};

// The full ID of the container whose network stack a container shares
// (network mode "container:FULLID"), or nothing for any other mode.
inline std::optional<std::string_view> joinedContainerId(std::string_view networkMode) {
    constexpr std::string_view containerMode = "container:";
    if (!networkMode.starts_with(containerMode)) return std::nullopt;
    return networkMode.substr(containerMode.size());
}

}  // namespace docker
