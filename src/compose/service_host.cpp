#include <optional>
#include <utility>

#include "compose/formats.h"
#include "compose/security_profiles.h"
#include "compose/service.h"

namespace compose {
namespace {

using yaml::Node;

// The engine's own choices, which the file leaves to it.
constexpr std::int64_t engineShmSize = 64 * 1024 * 1024;
constexpr std::int64_t engineCpuShares = 1024;

// Lists written as they are, and switches written when on.
constexpr std::pair<const char*, std::vector<std::string> docker::HostConfig::*> listKeys[] = {
    {"cap_add", &docker::HostConfig::CapAdd},
    {"cap_drop", &docker::HostConfig::CapDrop},
    {"dns", &docker::HostConfig::Dns},
    {"dns_search", &docker::HostConfig::DnsSearch},
    {"dns_opt", &docker::HostConfig::DnsOptions},
    {"extra_hosts", &docker::HostConfig::ExtraHosts},
    {"group_add", &docker::HostConfig::GroupAdd},
    {"device_cgroup_rules", &docker::HostConfig::DeviceCgroupRules},
};
constexpr std::pair<const char*, bool docker::HostConfig::*> flagKeys[] = {
    {"privileged", &docker::HostConfig::Privileged},
    {"read_only", &docker::HostConfig::ReadonlyRootfs},
    {"init", &docker::HostConfig::Init},
    {"oom_kill_disable", &docker::HostConfig::OomKillDisable},
};

void setText(Node& config, const char* key, const std::string& value) {
    if (!value.empty()) config.set(key, Node::text(escapeDollars(value)));
}

void setNumber(Node& config, const char* key, std::int64_t value) {
    if (value != 0) config.set(key, Node::number(value));
}

Node textMapping(const docker::TextPairs& pairs) {
    Node mapping = Node::mapping();
    for (const auto& [key, value] : pairs) mapping.set(key, Node::text(escapeDollars(value)));
    return mapping;
}

Node devicesOf(const std::vector<docker::DeviceMapping>& devices) {
    Node list = Node::list();
    for (const docker::DeviceMapping& device : devices) {
        std::string text = device.PathOnHost + ":" + device.PathInContainer;
        if (!device.CgroupPermissions.empty() && device.CgroupPermissions != "rwm") text += ":" + device.CgroupPermissions;
        list.append(Node::text(escapeDollars(text)));
    }
    return list;
}

Node ulimitsOf(const std::vector<docker::Ulimit>& ulimits) {
    Node mapping = Node::mapping();
    for (const docker::Ulimit& ulimit : ulimits) {
        if (ulimit.Soft == ulimit.Hard) {
            mapping.set(ulimit.Name, Node::number(ulimit.Soft));
            continue;
        }
        Node limits = Node::mapping();
        limits.set("soft", Node::number(ulimit.Soft));
        limits.set("hard", Node::number(ulimit.Hard));
        mapping.set(ulimit.Name, std::move(limits));
    }
    return mapping;
}

// A custom seccomp profile, which docker prints inline, goes to a file of its
// own that the option names: compose reads the value as a file name. Every
// other option stays as docker printed it.
Node securityOptionsOf(const std::vector<std::string>& options, const ServiceContext& context) {
    Node list = Node::list();
    for (const std::string& option : options) {
        if (std::optional<std::string_view> profile = inlineSeccompProfile(option)) {
            list.append(Node::text(context.securityProfiles.add(context.container.Name, *profile)));
        } else {
            list.append(Node::text(escapeDollars(option)));
        }
    }
    return list;
}

// Plain json-file without options is what the engine uses anyway.
std::optional<Node> loggingOf(const docker::LoggingSettings& logging) {
    if ((logging.Type.empty() || logging.Type == "json-file") && logging.Config.empty()) return std::nullopt;
    Node node = Node::mapping();
    if (!logging.Type.empty()) node.set("driver", Node::text(escapeDollars(logging.Type)));
    if (!logging.Config.empty()) node.set("options", textMapping(logging.Config));
    return node;
}

// A pid or ipc mode, with a joined container named as the network mode names it.
void setNamespaceMode(Node& config, const char* key, const std::string& mode, const ServiceContext& context) {
    if (mode.empty()) return;
    if (std::optional<std::string_view> fullId = docker::joinedContainerId(mode)) {
        config.set(key, Node::text(formatJoinedMode(context, *fullId)));
        return;
    }
    config.set(key, Node::text(escapeDollars(mode)));
}

void setLimits(Node& config, const docker::HostConfig& host) {
    setNumber(config, "mem_limit", host.Memory);
    setNumber(config, "mem_reservation", host.MemoryReservation);
    // With a memory limit and no swap limit the engine allows twice the memory.
    const bool engineSwap = host.Memory != 0 && host.MemorySwap % 2 == 0 && host.MemorySwap / 2 == host.Memory;
    if (host.MemorySwap != 0 && !engineSwap) {
        config.set("memswap_limit", Node::number(host.MemorySwap));
    }
    if (host.MemorySwappiness && *host.MemorySwappiness >= 0 && *host.MemorySwappiness <= 100) {
        config.set("mem_swappiness", Node::number(*host.MemorySwappiness));
    }
    if (host.NanoCpus != 0) config.set("cpus", Node::number(formatBillionths(host.NanoCpus)));
    if (host.CpuShares != engineCpuShares) setNumber(config, "cpu_shares", host.CpuShares);
    setNumber(config, "cpu_period", host.CpuPeriod);
    setNumber(config, "cpu_quota", host.CpuQuota);
    setText(config, "cpuset", host.CpusetCpus);
    if (host.PidsLimit > 0) config.set("pids_limit", Node::number(host.PidsLimit));
    setNumber(config, "oom_score_adj", host.OomScoreAdj);
}

}  // namespace

void addHostKeys(ServiceDraft& service, const ServiceContext& context) {
    const docker::Inspection& inspected = context.container.Inspected;
    if (!inspected.ImageId || !inspected.Host) return;
    const docker::HostConfig& host = *inspected.Host;
    Node& config = service.config;

    for (const auto& [key, member] : listKeys) {
        if (!(host.*member).empty()) config.set(key, listOfEscaped(host.*member));
    }
    if (!host.SecurityOpt.empty()) config.set("security_opt", securityOptionsOf(host.SecurityOpt, context));
    for (const auto& [key, member] : flagKeys) {
        if (host.*member) config.set(key, Node::boolean(true));
    }

    if (!host.Devices.empty()) config.set("devices", devicesOf(host.Devices));
    if (!host.Sysctls.empty()) config.set("sysctls", textMapping(host.Sysctls));
    if (!host.Ulimits.empty()) config.set("ulimits", ulimitsOf(host.Ulimits));
    if (host.ShmSize != engineShmSize) setNumber(config, "shm_size", host.ShmSize);
    if (std::optional<Node> logging = loggingOf(host.LogConfig)) config.set("logging", std::move(*logging));

    setNamespaceMode(config, "pid", host.PidMode, context);
    // private is the engine's own ipc mode; shareable is written, since
    // another container may join it.
    if (host.IpcMode != "private") setNamespaceMode(config, "ipc", host.IpcMode, context);
    setText(config, "uts", host.UTSMode);
    setText(config, "userns_mode", host.UsernsMode);
    setText(config, "cgroup_parent", host.CgroupParent);
    if (host.Runtime != "runc") setText(config, "runtime", host.Runtime);

    setLimits(config, host);
}

}  // namespace compose
