/*
 * Tells how docker's JSON objects become the records of container.h and container_config.h. Each
 * function chains one entry per JSON member, pairing docker's spelling of the member with the
 * field it fills, and hands out a reference to the finished table. Nested objects get tables of
 * their own, built earlier in the same function and passed to the outer chain. The tables hold no
 * container data, so one table serves every record of its type.
 */
#include "docker/config_bindings.h"

namespace docker {

// Each binding is built once, on first use, and only read afterwards.

const ObjectBinding<ContainerConfig>& containerConfigBinding() {
    // Declared before config because config's initializer uses it; local statics are also
    // destroyed in reverse order, so it outlives config. The durations stay in docker's
    // nanoseconds: an interval of 30 seconds is 30000000000.
    static const ObjectBinding<HealthcheckSettings> healthcheck = ObjectBinding<HealthcheckSettings>()
                                                              .textList("Test", &HealthcheckSettings::Test)
                                                              .integer("Interval", &HealthcheckSettings::Interval)
                                                              .integer("Timeout", &HealthcheckSettings::Timeout)
                                                              .integer("StartPeriod", &HealthcheckSettings::StartPeriod)
                                                              .integer("StartInterval", &HealthcheckSettings::StartInterval)
                                                              .integer("Retries", &HealthcheckSettings::Retries);
    // The compiler checks the field pointers but not the quoted names: a misspelled name still
    // builds. Two entries take more than one JSON form. An entry point printed as ["sh", "-c"]
    // goes to Entrypoint, while the single text "sh -c" goes to JoinedEntrypoint. A stop signal
    // printed as the number 15 is kept as the text "15". StopTimeout is optional so that an
    // explicit 0 stays distinct from no setting.
    static const ObjectBinding<ContainerConfig> config =
        ObjectBinding<ContainerConfig>()
            .text("Hostname", &ContainerConfig::Hostname)
            .text("Domainname", &ContainerConfig::Domainname)
            .text("User", &ContainerConfig::User)
            .boolean("Tty", &ContainerConfig::Tty)
            .boolean("OpenStdin", &ContainerConfig::OpenStdin)
            .keys("ExposedPorts", &ContainerConfig::ExposedPorts)
            .textList("Cmd", &ContainerConfig::Cmd)
            .object("Healthcheck", &ContainerConfig::Healthcheck, healthcheck)
            .textListOrText("Entrypoint", &ContainerConfig::Entrypoint, &ContainerConfig::JoinedEntrypoint)
            .text("WorkingDir", &ContainerConfig::WorkingDir)
            .textPairs("Labels", &ContainerConfig::Labels)
            .textOrInteger("StopSignal", &ContainerConfig::StopSignal)
            .optionalInteger("StopTimeout", &ContainerConfig::StopTimeout)
            .text("MacAddress", &ContainerConfig::MacAddress);
    return config;
}

// Covers only the members that HostConfig has fields for. Tmpfs, the network mode and the restart
// policy also belong to docker's HostConfig, but the inspection reads them as separate pieces into
// Inspection.
const ObjectBinding<HostConfig>& hostConfigBinding() {
    // Describes one element of the Devices array; objectList below takes it for the whole list.
    static const ObjectBinding<DeviceMapping> device =
        ObjectBinding<DeviceMapping>()
            .text("PathOnHost", &DeviceMapping::PathOnHost)
            .text("PathInContainer", &DeviceMapping::PathInContainer)
            .text("CgroupPermissions", &DeviceMapping::CgroupPermissions);
    // The limits are signed because docker writes -1 for unlimited.
    static const ObjectBinding<Ulimit> ulimit = ObjectBinding<Ulimit>()
                                                    .text("Name", &Ulimit::Name)
                                                    .integer("Soft", &Ulimit::Soft)
                                                    .integer("Hard", &Ulimit::Hard);
    // This "Config" holds the logging driver's options and is unrelated to the container's own
    // Config object.
    static const ObjectBinding<LoggingSettings> logConfig = ObjectBinding<LoggingSettings>()
                                                                .text("Type", &LoggingSettings::Type)
                                                                .textPairs("Config", &LoggingSettings::Config);
    // A new setting needs both a field in HostConfig and an entry here; with the field alone it
    // would keep its default. MemorySwappiness is the one optional number, since 0 is a real
    // setting there and must not be confused with null.
    static const ObjectBinding<HostConfig> host =
        ObjectBinding<HostConfig>()
            .textList("CapAdd", &HostConfig::CapAdd)
            .textList("CapDrop", &HostConfig::CapDrop)
            .textList("Dns", &HostConfig::Dns)
            .textList("DnsSearch", &HostConfig::DnsSearch)
            .textList("DnsOptions", &HostConfig::DnsOptions)
            .textList("ExtraHosts", &HostConfig::ExtraHosts)
            .textList("SecurityOpt", &HostConfig::SecurityOpt)
            .textList("GroupAdd", &HostConfig::GroupAdd)
            .textList("DeviceCgroupRules", &HostConfig::DeviceCgroupRules)
            .boolean("Privileged", &HostConfig::Privileged)
            .boolean("ReadonlyRootfs", &HostConfig::ReadonlyRootfs)
            .boolean("Init", &HostConfig::Init)
            .boolean("OomKillDisable", &HostConfig::OomKillDisable)
            .objectList("Devices", &HostConfig::Devices, device)
            .textPairs("Sysctls", &HostConfig::Sysctls)
            .objectList("Ulimits", &HostConfig::Ulimits, ulimit)
            .integer("ShmSize", &HostConfig::ShmSize)
            .object("LogConfig", &HostConfig::LogConfig, logConfig)
            .text("PidMode", &HostConfig::PidMode)
            .text("IpcMode", &HostConfig::IpcMode)
            .text("UTSMode", &HostConfig::UTSMode)
            .text("UsernsMode", &HostConfig::UsernsMode)
            .text("CgroupParent", &HostConfig::CgroupParent)
            .text("Runtime", &HostConfig::Runtime)
            .text("CpusetCpus", &HostConfig::CpusetCpus)
            .integer("Memory", &HostConfig::Memory)
            .integer("MemoryReservation", &HostConfig::MemoryReservation)
            .integer("MemorySwap", &HostConfig::MemorySwap)
            .integer("NanoCpus", &HostConfig::NanoCpus)
            .integer("CpuShares", &HostConfig::CpuShares)
            .integer("CpuPeriod", &HostConfig::CpuPeriod)
            .integer("CpuQuota", &HostConfig::CpuQuota)
            .integer("PidsLimit", &HostConfig::PidsLimit)
            .integer("OomScoreAdj", &HostConfig::OomScoreAdj)
            .optionalInteger("MemorySwappiness", &HostConfig::MemorySwappiness);
    return host;
}

// NetworkEndpoint::Name has no entry, so this table cannot fill it; code that reads an endpoint
// has to set the name itself.
const ObjectBinding<NetworkEndpoint>& networkEndpointBinding() {
    // Both texts stay empty for an endpoint whose addresses the engine chose.
    static const ObjectBinding<StaticAddresses> addresses = ObjectBinding<StaticAddresses>()
                                                                .text("IPv4Address", &StaticAddresses::IPv4Address)
                                                                .text("IPv6Address", &StaticAddresses::IPv6Address);
    static const ObjectBinding<NetworkEndpoint> endpoint = ObjectBinding<NetworkEndpoint>()
                                                               .textList("Aliases", &NetworkEndpoint::Aliases)
                                                               .textList("Links", &NetworkEndpoint::Links)
                                                               .object("IPAMConfig", &NetworkEndpoint::IPAMConfig, addresses);
    return endpoint;
}

}  // namespace docker
