/*
 * Writes the service keys that come from the container's HostConfig. addHostKeys walks two tables
 * for plain lists and switches, then handles the values that need their own form, and ends with
 * the resource limits. A key is left out when its value is empty, zero or off, or when
 * EngineChoices says the engine picked it, so the file does not pin one engine's defaults. Nothing
 * is returned: the helpers either build a Node for the caller to set or write straight into the
 * service's mapping.
 */
#include <optional>
#include <utility>

#include "compose/formats.h"
#include "compose/service.h"

namespace compose {
namespace {

using yaml::Node;

// Lists written as they are, and switches written when on.
constexpr std::pair<const char*, std::vector<std::string> docker::HostConfig::*> listKeys[] = {
    {"cap_add", &docker::HostConfig::CapAdd},
    {"cap_drop", &docker::HostConfig::CapDrop},
    {"dns", &docker::HostConfig::Dns},
    {"dns_search", &docker::HostConfig::DnsSearch},
    {"dns_opt", &docker::HostConfig::DnsOptions},
    {"extra_hosts", &docker::HostConfig::ExtraHosts},
    {"security_opt", &docker::HostConfig::SecurityOpt},
    {"group_add", &docker::HostConfig::GroupAdd},
    {"device_cgroup_rules", &docker::HostConfig::DeviceCgroupRules},
};
// Each row ties a compose key to a HostConfig member, so one more plain switch needs only a row
// here.
constexpr std::pair<const char*, bool docker::HostConfig::*> flagKeys[] = {
    {"privileged", &docker::HostConfig::Privileged},
    {"read_only", &docker::HostConfig::ReadonlyRootfs},
    {"init", &docker::HostConfig::Init},
    {"oom_kill_disable", &docker::HostConfig::OomKillDisable},
};

void setText(Node& config, const char* key, const std::string& value) {
    if (!value.empty()) config.set(key, Node::text(escapeDollars(value)));
}

// Zero counts as not set. Negative values do get written, such as an oom_score_adj of -500.
void setNumber(Node& config, const char* key, std::int64_t value) {
    if (value != 0) config.set(key, Node::number(value));
}

Node textMapping(const docker::TextPairs& pairs) {
    Node mapping = Node::mapping();
    // Only values are escaped, because compose interpolates values and not mapping keys.
    for (const auto& [key, value] : pairs) mapping.set(key, Node::text(escapeDollars(value)));
    return mapping;
}

Node devicesOf(const std::vector<docker::DeviceMapping>& devices) {
    Node list = Node::list();
    for (const docker::DeviceMapping& device : devices) {
        std::string text = device.PathOnHost + ":" + device.PathInContainer;
        // "rwm" is what docker grants when no permissions are given, so it is left off: /dev/a on
        // /dev/b gives "/dev/a:/dev/b", and with "r" it gives "/dev/a:/dev/b:r".
        if (!device.CgroupPermissions.empty() && device.CgroupPermissions != "rwm") text += ":" + device.CgroupPermissions;
        list.append(Node::text(escapeDollars(text)));
    }
    return list;
}

Node ulimitsOf(const std::vector<docker::Ulimit>& ulimits) {
    Node mapping = Node::mapping();
    for (const docker::Ulimit& ulimit : ulimits) {
        const std::string name = formatUlimitName(ulimit.Name);
        // A single number sets both limits in compose: 1024 and 1024 become 1024, while 1024 and
        // 2048 need the soft and hard mapping.
        if (ulimit.Soft == ulimit.Hard) {
            mapping.set(name, Node::number(ulimit.Soft));
            continue;
        }
        Node limits = Node::mapping();
        limits.set("soft", Node::number(ulimit.Soft));
        limits.set("hard", Node::number(ulimit.Hard));
        mapping.set(name, std::move(limits));
    }
    return mapping;
}

Node loggingOf(const docker::LoggingSettings& logging) {
    Node node = Node::mapping();
    if (!logging.Type.empty()) node.set("driver", Node::text(escapeDollars(logging.Type)));
    if (!logging.Config.empty()) node.set("options", textMapping(logging.Config));
    return node;
}

// A pid or ipc mode, with a joined container named as the network mode names it.
void setNamespaceMode(Node& config, const char* key, const std::string& mode, const ServiceContext& context) {
    if (mode.empty()) return;
    if (std::optional<std::string_view> fullId = docker::joinedContainerId(mode)) {
        // Not escaped here: formatJoinedMode has already doubled the dollars of an ID it passes
        // through, and a second pass would double them again.
        config.set(key, Node::text(formatJoinedMode(context, *fullId)));
        return;
    }
    config.set(key, Node::text(escapeDollars(mode)));
}

void setLimits(Node& config, const docker::HostConfig& host, const EngineChoices& engine) {
    setNumber(config, "mem_limit", host.Memory);
    setNumber(config, "mem_reservation", host.MemoryReservation);
    // The engine's own swap value is judged together with the memory limit, so both are passed. A
    // swap of -1, docker's unlimited, passes the zero test and can be written.
    if (host.MemorySwap != 0 && !engine.choseMemorySwap(host.Memory, host.MemorySwap)) {
        config.set("memswap_limit", Node::number(host.MemorySwap));
    }
    // Zero is a real swappiness, so presence decides here and setNumber, which drops zeros, is not
    // used. Values outside 0 to 100, such as -1 for unset, are left out.
    if (host.MemorySwappiness && *host.MemorySwappiness >= 0 && *host.MemorySwappiness <= 100 &&
        !engine.choseMemorySwappiness(*host.MemorySwappiness)) {
        config.set("mem_swappiness", Node::number(*host.MemorySwappiness));
    }
    // NanoCpus counts billionths of a CPU and the key counts CPUs: 1500000000 stands for 1.5.
    if (host.NanoCpus != 0) config.set("cpus", Node::number(formatBillionths(host.NanoCpus)));
    if (!engine.choseCpuShares(host.CpuShares)) setNumber(config, "cpu_shares", host.CpuShares);
    setNumber(config, "cpu_period", host.CpuPeriod);
    setNumber(config, "cpu_quota", host.CpuQuota);
    setText(config, "cpuset", host.CpusetCpus);
    // Zero and negative values mean no limit to docker, so only a positive one is worth a key.
    if (host.PidsLimit > 0 && !engine.chosePidsLimit(host.PidsLimit)) {
        config.set("pids_limit", Node::number(host.PidsLimit));
    }
    setNumber(config, "oom_score_adj", host.OomScoreAdj);
}

}  // namespace

void addHostKeys(ServiceDraft& service, const ServiceContext& context) {
    const docker::Inspection& inspected = context.container.Inspected;
    // Both optionals must be present before Host is dereferenced below; otherwise the service gets
    // no key from this family.
    if (!inspected.ImageId || !inspected.Host) return;
    const docker::HostConfig& host = *inspected.Host;
    Node& config = service.config;

    for (const auto& [key, member] : listKeys) {
        // The row's member pointer picks the list out of this host; an empty list writes no key.
        if (!(host.*member).empty()) config.set(key, listOfEscaped(host.*member));
    }
    for (const auto& [key, member] : flagKeys) {
        if (host.*member) config.set(key, Node::boolean(true));
    }

    if (!host.Devices.empty()) config.set("devices", devicesOf(host.Devices));
    if (!host.Sysctls.empty()) config.set("sysctls", textMapping(host.Sysctls));
    if (!host.Ulimits.empty()) config.set("ulimits", ulimitsOf(host.Ulimits));
    const EngineChoices& engine = context.engine;
    if (!engine.choseShmSize(host.ShmSize)) setNumber(config, "shm_size", host.ShmSize);
    // No emptiness test guards this key: the engine check alone decides, and loggingOf leaves out
    // whichever of driver and options is empty.
    if (!engine.choseLogging(host.LogConfig)) config.set("logging", loggingOf(host.LogConfig));

    // pid and ipc may join another container, so they go through setNamespaceMode; uts below is
    // written as plain text.
    if (!engine.chosePidMode(host.PidMode)) setNamespaceMode(config, "pid", host.PidMode, context);
    if (!engine.choseIpcMode(host.IpcMode)) setNamespaceMode(config, "ipc", host.IpcMode, context);
    if (!engine.choseUtsMode(host.UTSMode)) setText(config, "uts", host.UTSMode);
    setText(config, "userns_mode", host.UsernsMode);
    setText(config, "cgroup_parent", host.CgroupParent);
    if (!engine.choseRuntime(host.Runtime)) setText(config, "runtime", host.Runtime);

    setLimits(config, host, engine);
}

}  // namespace compose
