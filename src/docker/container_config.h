#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docker/text_pairs.h"

namespace docker {

// docker's Config object, as a container or an image has it: the settings a
// container inherits from its image unless its user set them. Only what the
// compose file can bring back is kept. Empty and absent are the same: a
// missing, null or empty member reads as the empty value.

// Config.Healthcheck. Durations are nanoseconds; 0 means not set.
struct HealthcheckSettings {
    std::vector<std::string> Test;
    std::int64_t Interval = 0;
    std::int64_t Timeout = 0;
    std::int64_t StartPeriod = 0;
    std::int64_t StartInterval = 0;
    std::int64_t Retries = 0;

    bool operator==(const HealthcheckSettings&) const = default;
};

struct ContainerConfig {
    std::string Hostname;
    std::string Domainname;
    std::string User;
    bool Tty = false;
    bool OpenStdin = false;
    std::vector<std::string> ExposedPorts;  // the keys, "80/tcp", in docker's order
    std::vector<std::string> Cmd;
    HealthcheckSettings Healthcheck;
    std::vector<std::string> Entrypoint;
    // podman 4 prints the entry point as one text, its words joined by
    // blanks; the words are then no longer told apart.
    std::optional<std::string> JoinedEntrypoint;
    std::string WorkingDir;
    TextPairs Labels;
    // A name or a number: podman prints its number, which reads as its text.
    std::string StopSignal;
    std::optional<std::int64_t> StopTimeout;  // seconds; none: the engine's default
    std::string MacAddress;

    bool operator==(const ContainerConfig&) const = default;
};

// HostConfig: what the container was started with on its host. Numbers the
// engine leaves unset are 0 (or none, where docker tells null from 0).

struct DeviceMapping {
    std::string PathOnHost;
    std::string PathInContainer;
    std::string CgroupPermissions;

    bool operator==(const DeviceMapping&) const = default;
};

struct Ulimit {
    std::string Name;
    std::int64_t Soft = 0;
    std::int64_t Hard = 0;

    bool operator==(const Ulimit&) const = default;
};

struct LoggingSettings {
    std::string Type;
    TextPairs Config;

    bool operator==(const LoggingSettings&) const = default;
};

struct HostConfig {
    std::vector<std::string> CapAdd;
    std::vector<std::string> CapDrop;
    std::vector<std::string> Dns;
    std::vector<std::string> DnsSearch;
    std::vector<std::string> DnsOptions;
    std::vector<std::string> ExtraHosts;
    std::vector<std::string> SecurityOpt;
    std::vector<std::string> GroupAdd;
    std::vector<std::string> DeviceCgroupRules;
    bool Privileged = false;
    bool ReadonlyRootfs = false;
    bool Init = false;
    bool OomKillDisable = false;
    std::vector<DeviceMapping> Devices;
    TextPairs Sysctls;
    std::vector<Ulimit> Ulimits;
    std::int64_t ShmSize = 0;
    LoggingSettings LogConfig;
    std::string PidMode;
    std::string IpcMode;
    std::string UTSMode;
    std::string UsernsMode;
    std::string CgroupParent;
    std::string Runtime;
    std::string CpusetCpus;
    std::int64_t Memory = 0;
    std::int64_t MemoryReservation = 0;
    std::int64_t MemorySwap = 0;
    std::int64_t NanoCpus = 0;
    std::int64_t CpuShares = 0;
    std::int64_t CpuPeriod = 0;
    std::int64_t CpuQuota = 0;
    std::int64_t PidsLimit = 0;
    std::int64_t OomScoreAdj = 0;
    std::optional<std::int64_t> MemorySwappiness;

    bool operator==(const HostConfig&) const = default;
};

// What each image sets for its containers (its Config), by image ID, so the
// compose side can tell a container's own settings from its image's. An image
// missing here has unknown defaults: then every value its containers set is
// theirs.
using ImageDefaults = std::map<std::string, ContainerConfig>;

}  // namespace docker
