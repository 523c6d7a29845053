/*
 * Checks which service keys a container's engine settings turn into. Each case starts from a
 * container holding the engine's default HostConfig, changes some fields, builds a compose
 * document from it and compares the service's remaining keys, as YAML text, with the expected
 * text. Settings equal to the defaults must leave no key, so the expected text holds only what the
 * case changed. The last test builds its containers directly, because joined namespaces depend on
 * the other containers in the stack.
 */
#include <gtest/gtest.h>

#include <functional>

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {
namespace {

// Used both in the container and in the image map passed to buildComposeDocument, so the two refer
// to the same image.
constexpr const char* imageId = "sha256:1a2b";

// Fills in the image ID, Config and Host. The tests dereference Host directly, which is valid only
// because it is given a value here.
docker::Container wholeContainer(std::string name, std::string id) {
    docker::Container container;
    container.ID = std::move(id);
    container.Name = std::move(name);
    container.Image = "app";
    container.Inspected.ImageId = imageId;
    container.Inspected.Config = docker::ContainerConfig{};
    container.Inspected.Host = docker::HostConfig{};
    return container;
}

// The HostConfig a plain `docker run` leaves: the engine's own choices.
docker::HostConfig engineDefaults() {
    docker::HostConfig host;
    host.LogConfig.Type = "json-file";
    host.IpcMode = "private";
    host.ShmSize = 64 * 1024 * 1024;
    host.Runtime = "runc";
    return host;
}

// The service's keys other than image and container_name, written as a
// document of their own ("{}" for none).
std::string ownKeys(const docker::Container& container, const std::vector<docker::Container>& others = {}) {
    // The tested container goes first and the others follow. Its name must be unique in the stack,
    // since the service is looked up by that name below.
    std::vector<docker::Container> stack = {container};
    stack.insert(stack.end(), others.begin(), others.end());
    yaml::Node document = buildComposeDocument(stack, {{imageId, {}}}).document;
    yaml::Node keys = yaml::Node::mapping();
    for (const auto& [key, value] : document.find("services")->find(container.Name)->pairs()) {
        // Everything but these two keys is kept, so a key that a case did not expect makes the
        // comparison fail.
        if (key != "image" && key != "container_name") keys.set(key, value);
    }
    return yaml::writeDocument(keys);
}

// One row: set changes a HostConfig that already holds the engine's defaults, and keys is the
// complete expected text, final line feed included.
struct HostCase {
    const char* description;
    std::function<void(docker::HostConfig&)> set;
    std::string keys;
};

// Builds a fresh container for each case, so no setting carries over to the next. A mismatch is
// reported with the case's description and the remaining cases still run.
void expectCases(const std::vector<HostCase>& cases) {
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.description);
        docker::Container web = wholeContainer("web", "0123456789ab");
        *web.Inspected.Host = engineDefaults();
        // Runs after the defaults are in place, so a case can also clear them, as "nothing
        // reported at all" does.
        c.set(*web.Inspected.Host);
        EXPECT_EQ(ownKeys(web), c.keys);
    }
}

TEST(HostKeys, TheEnginesDefaultsWriteNothing) {
    expectCases({
        {"a plain run", [](docker::HostConfig&) {}, "{}\n"},
        {"nothing reported at all", [](docker::HostConfig& host) { host = {}; }, "{}\n"},
        {"compose's explicit defaults", [](docker::HostConfig& host) {
             // These three values count as not set. Others are written: CpuShares 512 gives
             // cpu_shares and swappiness 0 gives mem_swappiness.
             host.CpuShares = 1024;
             host.PidsLimit = -1;
             host.MemorySwappiness = -1;
         }, "{}\n"},
    });
}

TEST(HostKeys, ListsAndFlags) {
    expectCases({
        {"a VPN gateway", [](docker::HostConfig& host) {
             host.CapAdd = {"NET_ADMIN"};
             // The permissions "rwm" are left out as the default, while "r" is kept as a third
             // part.
             host.Devices = {{"/dev/net/tun", "/dev/net/tun", "rwm"}, {"/dev/sda", "/dev/xvda", "r"}};
             // The values are strings, so the writer quotes them to keep YAML from reading 1 and 0
             // as numbers.
             host.Sysctls = {{"net.ipv4.ip_forward", "1"}, {"net.ipv6.conf.all.disable_ipv6", "0"}};
         },
         "cap_add:\n- NET_ADMIN\ndevices:\n- /dev/net/tun:/dev/net/tun\n- /dev/sda:/dev/xvda:r\n"
         "sysctls:\n  net.ipv4.ip_forward: \"1\"\n  net.ipv6.conf.all.disable_ipv6: \"0\"\n"},
        {"a hardened service", [](docker::HostConfig& host) {
             host.ReadonlyRootfs = true;
             host.CapDrop = {"ALL"};
             host.SecurityOpt = {"no-new-privileges:true"};
             host.Init = true;
         },
         "cap_drop:\n- ALL\ninit: true\nread_only: true\nsecurity_opt:\n- no-new-privileges:true\n"},
        {"names and addresses", [](docker::HostConfig& host) {
             host.Dns = {"1.1.1.1", "9.9.9.9"};
             host.DnsSearch = {"example.test"};
             host.DnsOptions = {"ndots:2"};
             host.ExtraHosts = {"db.local:10.0.0.5", "host.docker.internal:host-gateway"};
             host.GroupAdd = {"audio"};
             host.DeviceCgroupRules = {"c 10:200 rwm"};
         },
         "device_cgroup_rules:\n- c 10:200 rwm\ndns:\n- 1.1.1.1\n- 9.9.9.9\ndns_opt:\n- ndots:2\n"
         "dns_search:\n- example.test\nextra_hosts:\n- db.local:10.0.0.5\n- host.docker.internal:host-gateway\n"
         "group_add:\n- audio\n"},
        {"everything allowed", [](docker::HostConfig& host) {
             host.Privileged = true;
             host.OomKillDisable = true;
             host.SecurityOpt = {"label=disable"};
         },
         "oom_kill_disable: true\nprivileged: true\nsecurity_opt:\n- label=disable\n"},
    });
}

TEST(HostKeys, LimitsAsNumbers) {
    expectCases({
        {"a database's", [](docker::HostConfig& host) {
             host.ShmSize = 268435456;
             // Soft limit, then hard limit. Different values (1024 and 65536) need a mapping;
             // equal ones (512 and 512) shrink to a single number.
             host.Ulimits = {{"nofile", 1024, 65536}, {"nproc", 512, 512}};
             host.Memory = 536870912;
             host.MemoryReservation = 268435456;
             // Billionths of a CPU: 1500000000 / 1000000000 gives cpus: 1.5.
             host.NanoCpus = 1500000000;
             host.CpuShares = 512;
             host.CpusetCpus = "0-1";
             host.PidsLimit = 100;
         },
         "cpu_shares: 512\ncpus: 1.5\ncpuset: 0-1\nmem_limit: 536870912\nmem_reservation: 268435456\n"
         "pids_limit: 100\nshm_size: 268435456\nulimits:\n  nofile:\n    hard: 65536\n    soft: 1024\n"
         "  nproc: 512\n"},
        // The engine sets swap to twice the memory when only memory is limited.
        {"swap the engine chose", [](docker::HostConfig& host) {
             host.Memory = 100;
             host.MemorySwap = 200;
         }, "mem_limit: 100\n"},
        {"unlimited swap", [](docker::HostConfig& host) {
             host.Memory = 100;
             // -1 is not twice the memory, so it is written rather than taken for the engine's
             // choice.
             host.MemorySwap = -1;
         }, "mem_limit: 100\nmemswap_limit: -1\n"},
        {"swap alone", [](docker::HostConfig& host) { host.MemorySwap = 300; }, "memswap_limit: 300\n"},
        {"edge values", [](docker::HostConfig& host) {
             // The smallest step must come out as a plain decimal with nine places, not in
             // exponent form.
             host.NanoCpus = 1;
             host.CpuShares = 2;
             host.CpuPeriod = 100000;
             host.CpuQuota = 50000;
             host.OomScoreAdj = -500;
             // Zero is a real swappiness and is written, whereas a ShmSize of zero gives no key.
             host.MemorySwappiness = 0;
             host.ShmSize = 0;
         },
         "cpu_period: 100000\ncpu_quota: 50000\ncpu_shares: 2\ncpus: 0.000000001\nmem_swappiness: 0\n"
         "oom_score_adj: -500\n"},
        {"whole CPUs and the most swappiness", [](docker::HostConfig& host) {
             host.NanoCpus = 2000000000;
             host.MemorySwappiness = 100;
         }, "cpus: 2\nmem_swappiness: 100\n"},
        {"a swappiness docker would refuse", [](docker::HostConfig& host) { host.MemorySwappiness = 101; }, "{}\n"},
    });
}

TEST(HostKeys, LoggingAndModes) {
    expectCases({
        {"log rotation", [](docker::HostConfig& host) {
             // The driver is still the default json-file, yet options alone are enough to write
             // the logging key, and the driver is then named too.
             host.LogConfig.Config = {{"max-size", "10m"}, {"max-file", "3"}};
         }, "logging:\n  driver: json-file\n  options:\n    max-file: \"3\"\n    max-size: 10m\n"},
        {"another driver", [](docker::HostConfig& host) { host.LogConfig.Type = "local"; },
         "logging:\n  driver: local\n"},
        {"namespaces and runtime", [](docker::HostConfig& host) {
             host.PidMode = "host";
             host.IpcMode = "shareable";
             host.UTSMode = "host";
             host.UsernsMode = "host";
             host.CgroupParent = "/stacks";
             host.Runtime = "stackshot-runc";
         },
         "cgroup_parent: /stacks\nipc: shareable\npid: host\nruntime: stackshot-runc\nuserns_mode: host\n"
         "uts: host\n"},
        {"an ipc mode of its own", [](docker::HostConfig& host) { host.IpcMode = "none"; }, "ipc: none\n"},
    });
}

// A container joining another's pid or ipc namespace names it as a network
// mode does: as a service of the file, a listed container, or its full ID.
TEST(HostKeys, JoinedNamespacesNameTheirContainer) {
    // 12 + 52 characters make a full 64-character ID whose first 12 are the short ID that db
    // carries.
    const std::string dbId = "ddfbba769c56" + std::string(52, 'a');
    const std::string otherId = "99ff00ff00ff" + std::string(52, 'b');
    const std::string goneId = std::string(64, 'c');
    docker::Container db = wholeContainer("shop-db-1", "ddfbba769c56");
    docker::Container backup = wholeContainer("shop-backup-1", "0123456789ab");
    backup.Inspected.Host->IpcMode = "container:" + dbId;
    backup.Inspected.Host->PidMode = "container:" + otherId;
    // Maps each full ID to a short ID and name. db is also in the stack, so it is written as a
    // service; monitor is only listed here, so it is written as a container by name.
    backup.JoinedContainers = {{dbId, {"ddfbba769c56", "shop-db-1"}}, {otherId, {"99ff00ff00ff", "monitor"}}};
    EXPECT_EQ(ownKeys(backup, {db}), "ipc: service:shop-db-1\npid: container:monitor\n");

    // This ID has no entry in JoinedContainers, so the full ID stays. The emptied PidMode removes
    // the pid key.
    backup.Inspected.Host->IpcMode = "container:" + goneId;
    backup.Inspected.Host->PidMode = "";
    EXPECT_EQ(ownKeys(backup, {db}), "ipc: container:" + goneId + "\n");
}

}  // namespace
}  // namespace compose
