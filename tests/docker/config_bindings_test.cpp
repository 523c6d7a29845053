/*
 * Feeds JSON text in the shapes docker and podman print to parseJSONConfig, parseJSONHostConfig
 * and parseJSONNetworks, and compares the results with structs built by hand. An expected struct
 * starts from its defaults and gets just the members the text should set, so one comparison checks
 * both that a member was read and that the rest stayed as it was. A reading carries an error
 * beside its value, and an optional value is checked for presence before it is dereferenced. The
 * tests go from full docker output to null members, podman's shapes and network endpoints.
 */
#include "docker/config_bindings.h"

#include <gtest/gtest.h>

#include "docker/json_extractors.h"

namespace docker {
namespace {

// A Config as docker 28 prints it for a compose service with its own
// command, health check and labels.
const char* const realConfig =
    R"({"Hostname":"db01","Domainname":"example.test","User":"postgres","AttachStdin":false,"AttachStdout":true,)"
    R"("AttachStderr":true,"ExposedPorts":{"5432/tcp":{},"9187/tcp":{}},"Tty":true,"OpenStdin":true,)"
    R"("StdinOnce":false,"Env":["POSTGRES_DB=shop","PATH=/usr/bin"],"Cmd":["postgres","-c","max_connections=200"],)"
    R"("Healthcheck":{"Test":["CMD-SHELL","pg_isready -U postgres"],"Interval":10000000000,"Timeout":5000000000,)"
    R"("StartPeriod":30000000000,"StartInterval":1500000000,"Retries":5},"Image":"postgres:16","Volumes":null,)"
    R"("WorkingDir":"/var/lib/postgresql","Entrypoint":["docker-entrypoint.sh"],"OnBuild":null,)"
    R"("Labels":{"com.docker.compose.project":"shop","traefik.enable":"true"},"StopSignal":"SIGINT",)"
    R"("StopTimeout":90,"MacAddress":"02:42:ac:11:00:02"})";

// Binds, NetworkMode, PortBindings, RestartPolicy and MaskedPaths stand in this text without an
// expectation in the test that reads it, so they also show that the binding passes over members it
// does not keep. The adjacent raw strings join into one text with nothing between them, so a comma
// between two members must stand at the end or the start of a piece.
const char* const realHostConfig =
    R"({"Binds":["/srv:/srv"],"LogConfig":{"Type":"json-file","Config":{"max-file":"3","max-size":"10m"}},)"
    R"("NetworkMode":"shop_default","PortBindings":{"5432/tcp":[{"HostIp":"","HostPort":"5432"}]},)"
    R"("RestartPolicy":{"Name":"always","MaximumRetryCount":0},"CapAdd":["NET_ADMIN"],"CapDrop":["ALL"],)"
    R"("Dns":["1.1.1.1"],"DnsOptions":["ndots:2"],"DnsSearch":["example.test"],"ExtraHosts":["db:10.0.0.5"],)"
    R"("GroupAdd":["audio"],"IpcMode":"shareable","OomScoreAdj":500,"PidMode":"host","Privileged":true,)"
    R"("ReadonlyRootfs":true,"SecurityOpt":["no-new-privileges:true"],"UTSMode":"host","UsernsMode":"host",)"
    R"("ShmSize":268435456,"Sysctls":{"net.ipv4.ip_forward":"1"},"Runtime":"runc","CpuShares":512,)"
    R"("Memory":536870912,"NanoCpus":1500000000,"CgroupParent":"/stack","CpuPeriod":100000,"CpuQuota":50000,)"
    R"("CpusetCpus":"0-1","Devices":[{"PathOnHost":"/dev/net/tun","PathInContainer":"/dev/net/tun",)"
    R"("CgroupPermissions":"rwm"}],"DeviceCgroupRules":["c 10:200 rwm"],"MemoryReservation":268435456,)"
    R"("MemorySwap":-1,"MemorySwappiness":10,"OomKillDisable":true,"PidsLimit":100,)"
    R"("Ulimits":[{"Name":"nofile","Hard":65536,"Soft":1024}],"Init":true,"MaskedPaths":["/proc/kcore"]})";

// The text also fills AttachStdout, AttachStderr, Env and Image, which no line below expects. If
// one of them ended up in a compared member of ContainerConfig, the equality at the end would
// fail.
TEST(ConfigBindings, ReadTheConfigDockerPrints) {
    JSONReading<std::optional<ContainerConfig>> reading = parseJSONConfig(realConfig);
    // ASSERT leaves the test here, so a refused text shows its error message instead of failing
    // later on a missing value.
    ASSERT_EQ(reading.error, std::nullopt);
    ASSERT_TRUE(reading.value.has_value());
    ContainerConfig expected;
    expected.Hostname = "db01";
    expected.Domainname = "example.test";
    expected.User = "postgres";
    expected.Tty = true;
    expected.OpenStdin = true;
    // In the JSON the ports are the keys of an object whose values are empty objects; the keys
    // alone are kept.
    expected.ExposedPorts = {"5432/tcp", "9187/tcp"};
    expected.Cmd = {"postgres", "-c", "max_connections=200"};
    // Filled by position: test, interval, timeout, start period, start interval, retries. Docker
    // gives the durations in nanoseconds, so 10'000'000'000 is 10 seconds and 1'500'000'000 is 1.5
    // seconds. The first of these does not fit in 32 bits.
    expected.Healthcheck = {{"CMD-SHELL", "pg_isready -U postgres"}, 10'000'000'000, 5'000'000'000,
                            30'000'000'000, 1'500'000'000, 5};
    expected.Entrypoint = {"docker-entrypoint.sh"};
    expected.WorkingDir = "/var/lib/postgresql";
    expected.Labels = {{"com.docker.compose.project", "shop"}, {"traefik.enable", "true"}};
    expected.StopSignal = "SIGINT";
    expected.StopTimeout = 90;
    expected.MacAddress = "02:42:ac:11:00:02";
    EXPECT_EQ(*reading.value, expected);
}

// Gives nearly every member a telling value, so that one bound to the wrong field or left out
// shows up as a difference. A new member of HostConfig needs a value in realHostConfig and a line
// here to be covered.
TEST(ConfigBindings, ReadTheHostConfigDockerPrints) {
    JSONReading<std::optional<HostConfig>> reading = parseJSONHostConfig(realHostConfig);
    ASSERT_EQ(reading.error, std::nullopt);
    ASSERT_TRUE(reading.value.has_value());
    HostConfig expected;
    expected.CapAdd = {"NET_ADMIN"};
    expected.CapDrop = {"ALL"};
    expected.Dns = {"1.1.1.1"};
    expected.DnsSearch = {"example.test"};
    expected.DnsOptions = {"ndots:2"};
    expected.ExtraHosts = {"db:10.0.0.5"};
    expected.SecurityOpt = {"no-new-privileges:true"};
    expected.GroupAdd = {"audio"};
    expected.DeviceCgroupRules = {"c 10:200 rwm"};
    expected.Privileged = true;
    expected.ReadonlyRootfs = true;
    expected.Init = true;
    expected.OomKillDisable = true;
    expected.Devices = {{"/dev/net/tun", "/dev/net/tun", "rwm"}};
    expected.Sysctls = {{"net.ipv4.ip_forward", "1"}};
    // The struct takes the soft limit before the hard one, while the JSON prints Hard first.
    // Members are therefore matched by name, not by order: Soft 1024 and Hard 65536 become 1024,
    // 65536.
    expected.Ulimits = {{"nofile", 1024, 65536}};
    expected.ShmSize = 268435456;
    // The log options are a nested object that becomes a map. Their values stay text, so "3" is
    // not turned into a number.
    expected.LogConfig = {"json-file", {{"max-file", "3"}, {"max-size", "10m"}}};
    expected.PidMode = "host";
    expected.IpcMode = "shareable";
    expected.UTSMode = "host";
    expected.UsernsMode = "host";
    expected.CgroupParent = "/stack";
    expected.Runtime = "runc";
    expected.CpusetCpus = "0-1";
    expected.Memory = 536870912;
    expected.MemoryReservation = 268435456;
    // Docker uses -1 for unlimited swap, so the sign has to survive the reading.
    expected.MemorySwap = -1;
    // Billionths of a CPU: 1500000000 stands for 1.5 CPUs.
    expected.NanoCpus = 1500000000;
    expected.CpuShares = 512;
    expected.CpuPeriod = 100000;
    expected.CpuQuota = 50000;
    expected.PidsLimit = 100;
    expected.OomScoreAdj = 500;
    expected.MemorySwappiness = 10;
    EXPECT_EQ(*reading.value, expected);
}

// docker prints null for what the user left unset.
TEST(ConfigBindings, NullMembersAreUnset) {
    // Null is tried on flags, numbers, lists and a map. Each must leave the default in place
    // without spoiling the reading, so the log type is the one difference from a fresh HostConfig;
    // the empty Config object adds no options.
    JSONReading<std::optional<HostConfig>> host = parseJSONHostConfig(
        R"({"Init":null,"OomKillDisable":null,"PidsLimit":null,"MemorySwappiness":null,"Ulimits":null,)"
        R"("Devices":null,"Sysctls":null,"LogConfig":{"Type":"json-file","Config":{}}})");
    ASSERT_TRUE(host.value.has_value());
    HostConfig expected;
    expected.LogConfig.Type = "json-file";
    EXPECT_EQ(*host.value, expected);

    // The same for the container's own part: with nothing but nulls, the result must equal a
    // default ContainerConfig.
    JSONReading<std::optional<ContainerConfig>> config =
        parseJSONConfig(R"({"Cmd":null,"Entrypoint":null,"Healthcheck":null,"Labels":null,"StopTimeout":null})");
    ASSERT_TRUE(config.value.has_value());
    EXPECT_EQ(*config.value, ContainerConfig{});
}

// podman's own inspect prints some members in shapes of its own: the stop
// signal as a number, which reads as its text, as podman's API prints it; the
// entry point as one text, kept apart from the list, for the file to tell
// whether it is the image's. Members docker lacks are passed over.
TEST(ConfigBindings, MembersInPodmansOwnShapes) {
    // Domainname and User are empty texts here and are not set below, so an empty text gives the
    // same result as a member left out.
    JSONReading<std::optional<ContainerConfig>> reading = parseJSONConfig(
        R"({"Hostname":"0123456789ab","Domainname":"","User":"","AttachStdin":false,"Tty":false,)"
        R"("OpenStdin":false,"Env":["PATH=/usr/bin","container=podman","TERM=xterm","HOSTNAME=0123456789ab"],)"
        R"("Cmd":["sleep","600"],"Image":"localhost/app:latest","Volumes":null,"WorkingDir":"/",)"
        R"("Entrypoint":"/entry --flag","OnBuild":null,"Labels":{"io.podman.x":"1"},"Annotations":{"a":"b"},)"
        R"("StopSignal":15,"StopTimeout":10,"CreateCommand":["podman","run"],"Umask":"0022","Timeout":0})");
    ASSERT_EQ(reading.error, std::nullopt);
    ASSERT_TRUE(reading.value.has_value());
    ContainerConfig expected;
    expected.Hostname = "0123456789ab";
    expected.Cmd = {"sleep", "600"};
    expected.WorkingDir = "/";
    expected.Labels = {{"io.podman.x", "1"}};
    expected.StopTimeout = 10;
    // The number 15 becomes the text "15"; it is not translated into a signal name.
    expected.StopSignal = "15";
    // The text is kept whole, with its blank, and the Entrypoint list stays at its default.
    expected.JoinedEntrypoint = "/entry --flag";
    EXPECT_EQ(*reading.value, expected);

    // A list again after the text, as a repeated member does, leaves no text.
    reading = parseJSONConfig(R"({"Entrypoint":"/entry","Entrypoint":["/a b"]})");
    ASSERT_TRUE(reading.value.has_value());
    EXPECT_EQ(reading.value->JoinedEntrypoint, std::nullopt);
    // The blank in "/a b" does not split the element, so the list has one entry.
    EXPECT_EQ(reading.value->Entrypoint, std::vector<std::string>{"/a b"});

    // Names and modes are taken over as printed: RLIMIT_NOFILE is not rewritten to docker's
    // nofile, and "private" stays "private". Inside LogConfig the null Config leaves the options
    // empty, and Path, Tag and Size are passed over like Tmpfs.
    JSONReading<std::optional<HostConfig>> host = parseJSONHostConfig(
        R"({"Ulimits":[{"Name":"RLIMIT_NOFILE","Soft":20000,"Hard":20000}],"ShmSize":65536000,"PidsLimit":2048,)"
        R"("MemorySwappiness":0,"IpcMode":"shareable","PidMode":"private","UTSMode":"private","Runtime":"oci",)"
        R"("LogConfig":{"Type":"k8s-file","Config":null,"Path":"","Tag":"","Size":"0B"},"Tmpfs":{}})");
    ASSERT_EQ(host.error, std::nullopt);
    ASSERT_TRUE(host.value.has_value());
    HostConfig expectedHost;
    expectedHost.Ulimits = {{"RLIMIT_NOFILE", 20000, 20000}};
    expectedHost.ShmSize = 65536000;
    expectedHost.PidsLimit = 2048;
    expectedHost.MemorySwappiness = 0;
    expectedHost.IpcMode = "shareable";
    expectedHost.PidMode = "private";
    expectedHost.UTSMode = "private";
    expectedHost.Runtime = "oci";
    expectedHost.LogConfig.Type = "k8s-file";
    EXPECT_EQ(*host.value, expectedHost);
}

// The outer keys become the endpoint names. Null for IPAMConfig, Links and Aliases leaves those
// parts empty, so shop_frontend is expected with a name alone.
TEST(ConfigBindings, EndpointsKeepAliasesLinksAndStaticAddresses) {
    JSONReading<std::vector<NetworkEndpoint>> reading = parseJSONNetworks(
        R"({"shop_backend":{"IPAMConfig":{"IPv4Address":"172.30.0.10","IPv6Address":"fd00::10"},)"
        R"("Links":["shop-db-1:database"],"Aliases":["web"],"NetworkID":"ab","IPAddress":"172.30.0.10"},)"
        R"("shop_frontend":{"IPAMConfig":null,"Links":null,"Aliases":null}})");
    ASSERT_EQ(reading.error, std::nullopt);
    // The IPv6 address appears in IPAMConfig only, which is where the static pair is read from;
    // NetworkID has no place in the expected endpoint. The parentheses around the vector are
    // needed because the preprocessor would otherwise split the macro's arguments at the commas
    // inside the braces.
    EXPECT_EQ(reading.value, (std::vector<NetworkEndpoint>{
                                 {"shop_backend", {"web"}, {"shop-db-1:database"}, {"172.30.0.10", "fd00::10"}},
                                 {"shop_frontend"}}));
}

}  // namespace
}  // namespace docker
