#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/container_config.h"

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

// The addresses a container asked for on a network (IPAMConfig); empty for
// one the engine chose.
struct StaticAddresses {
    std::string IPv4Address;
    std::string IPv6Address;

    bool operator==(const StaticAddresses&) const = default;
};

// The container's endpoint on one network.
struct NetworkEndpoint {
    std::string Name;  // the network's name
    // As docker reports them, in its order: the container's own name and ID
    // included.
    std::vector<std::string> Aliases = {};
    // "CONTAINER:ALIAS", as compose keeps a service's links on user networks.
    std::vector<std::string> Links = {};
    StaticAddresses IPAMConfig = {};

    bool operator==(const NetworkEndpoint&) const = default;
};

// What one inspection says of a container; the inspection reader fills it
// whole, and it is only read afterwards.
struct Inspection {
    std::vector<std::string> Env;
    std::vector<NetworkEndpoint> Networks;  // in docker's order
    std::vector<Mount> Mounts;              // every kind: binds, volumes, tmpfs, ...
    std::vector<PortBinding> Ports;
    std::string RestartPolicy;
    // HostConfig.RestartPolicy.MaximumRetryCount; 0 when docker did not say.
    std::uint64_t MaximumRetryCount = 0;
    std::vector<TmpfsMount> Tmpfs;
    // HostConfig.NetworkMode ("default", "host", "container:FULLID", ...).
    std::string NetworkMode;
    // Config.Image: the reference the container was created from, digest
    // included, which `docker ps` cuts off.
    std::string ConfigImage;
    // Set once the output reaches the whole-container pieces: the ID of the
    // image the container runs ("sha256:..."), empty when docker gave none.
    std::optional<std::string> ImageId;
    // Config and HostConfig, when docker printed them as objects.
    std::optional<ContainerConfig> Config;
    std::optional<HostConfig> Host;

    bool operator==(const Inspection&) const = default;
};

// A listed container, as another container's settings may name it.
struct ListedContainer {
    std::string ID;  // as the listing shows it: a prefix of the full ID
    std::string Name;

    bool operator==(const ListedContainer&) const = default;
};

// One container as read from docker: filled once by the listing, then only read.
struct Container {
    std::string ID;
    std::string Name;
    std::string Image;
    // The two stack labels; a missing label is the empty text.
    std::string ComposeProject;
    std::string StackNamespace;
    Inspection Inspected;
    // For each "container:FULLID" mode of the container (network, pid, ipc):
    // the listed container whose ID starts FULLID, by FULLID. Resolved by the
    // listing, which knows every listed container (also those of other
    // stacks, and those it skipped); a full ID it does not know is missing.
    std::map<std::string, ListedContainer> JoinedContainers;

    bool operator==(const Container&) const = default;
};

// The full ID in a mode that joins another container's namespace
// ("container:FULLID"), or nothing for any other mode.
inline std::optional<std::string_view> joinedContainerId(std::string_view mode) {
    constexpr std::string_view containerMode = "container:";
    if (!mode.starts_with(containerMode)) return std::nullopt;
    return mode.substr(containerMode.size());
}

}  // namespace docker
