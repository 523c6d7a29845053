/*
 * Tests how the output of one docker inspect becomes an Inspection. readInspectionOutput takes its
 * pieces in a fixed order: environment, networks, volumes, ports, restart policy, retry count,
 * tmpfs, network mode, image, image ID, config and host config. The policy and the retry count are
 * plain text, the others JSON. An output that ends early leaves the rest empty, while a piece that
 * is not JSON fails the whole reading. inspectContainer is then run against a scripted docker to
 * check its arguments and how it passes on a failed run.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "docker/inspection.h"
#include "inspection_fixtures.h"
#include "pinned_templates.h"
#include "scripted_docker.h"

namespace docker {
namespace {

// The final newline must stay the last character: a case below cuts off exactly one character to
// append the later pieces to the same line.
const char* const realShapes =
    R"(["PATH=/usr/bin","TZ=UTC"] {"shop_default":{"IPAMConfig":null,"Links":null,"Aliases":["web"],"NetworkID":"ab"}} )"
    R"([{"Type":"bind","Source":"/srv/my data","Destination":"/data","Mode":"","RW":false,"Propagation":"rprivate"},)"
    R"({"Type":"volume","Name":"dbdata","Source":"/var/lib/docker/volumes/dbdata/_data","Destination":"/var/lib/postgresql/data",)"
    R"("Driver":"local","Mode":"z","RW":true,"Propagation":""}] )"
    R"({"80/tcp":[{"HostIp":"","HostPort":"8080"},{"HostIp":"::1","HostPort":"8081"}],)"
    R"("53/udp":[{"HostIp":"127.0.0.1","HostPort":""}],"443/tcp":null} always)"
    "\n";

Inspection withPolicy(std::string policy) {
    Inspection inspection;
    inspection.RestartPolicy = std::move(policy);
    return inspection;
}

Inspection withEnv(std::vector<std::string> env, std::string policy = "") {
    Inspection inspection = withPolicy(std::move(policy));
    inspection.Env = std::move(env);
    return inspection;
}

TEST(ReadInspectionOutput, ReadsWholeOutputs) {
    // Expected reading of realShapes. The fifth value of a mount is the reverse of RW, so
    // "RW":false becomes true, and Driver and Mode have no place in it. Port 443/tcp is null and
    // gives no binding.
    Inspection real;
    real.Env = {"PATH=/usr/bin", "TZ=UTC"};
    real.Networks = {{"shop_default", {"web"}}};
    real.Mounts = {{"bind", "", "/srv/my data", "/data", true, "rprivate"},
                   {"volume", "dbdata", "/var/lib/docker/volumes/dbdata/_data", "/var/lib/postgresql/data", false, ""}};
    real.Ports = {{"80/tcp", "", "8080"}, {"80/tcp", "::1", "8081"}, {"53/udp", "127.0.0.1", ""}};
    real.RestartPolicy = "always";

    Inspection envAndNetworks = withEnv({"A=1"});
    // The order b, a is the order in the output; a reader that sorted the names would fail here.
    envAndNetworks.Networks = {{"b"}, {"a"}};

    // The JSON pieces may have several blanks or none between them, but the policy is raw text
    // that starts after exactly one space and runs to the next. Two spaces before always therefore
    // give an empty policy. Quotes around the policy are stripped, even three in a row. A line
    // break ends the output, so networks that stand on a second line are not read.
    const std::pair<std::string, Inspection> cases[] = {
        {"", {}},
        {"\n", {}},
        {"null null null null no\n", withPolicy("no")},
        {"[] {} [] {} \"always\"", withPolicy("always")},
        {"[] {} [] {} \"no\"\n", withPolicy("no")},
        {"[] {} [] {} \"\"\"unless-stopped\"\r\n", withPolicy("unless-stopped")},
        {"[] {} [] {} on-failure", withPolicy("on-failure")},
        {"[] {} [] {} always extra\n", withPolicy("always")},
        {"[] {} [] {}  always\n", withPolicy("")},
        {"[] {} [] {} \n", withPolicy("")},
        {"[] {} [] {}\n", withPolicy("")},
        {"[] {} [] {}", withPolicy("")},
        {"null\n", {}},
        {"null  null", {}},
        {"[\"X=a b\"] {} [] {} no", withEnv({"X=a b"}, "no")},
        {"[\"A=1,2\",\"B=\\u003cb\\u003e\"] {} [] {} no\n", withEnv({"A=1,2", "B=<b>"}, "no")},
        {"[\"A=1\"]\n{\"x\":{}} [] {} no", withEnv({"A=1"})},
        {"[\"A=1\"] {\"b\":{},\"a\":{}}\n[] {} no", envAndNetworks},
        {"[\"A=1\"]   {\"b\":{},\"a\":{}}", envAndNetworks},
        {"[]{\"b\":{},\"a\":{}}[]{} no", [] {
             Inspection inspection;
             inspection.Networks = {{"b"}, {"a"}};
             inspection.RestartPolicy = "no";
             return inspection;
         }()},
        {realShapes, real},
        {std::string(realShapes, std::strlen(realShapes) - 1) + " 0 null \"shop_default\" \"nginx:1.25\"\n", [&] {
             // The later pieces add to the reading and must leave the first five as they were.
             Inspection inspection = real;
             inspection.NetworkMode = "shop_default";
             inspection.ConfigImage = "nginx:1.25";
             return inspection;
         }()},
    };
    for (const auto& [output, expected] : cases) {
        InspectResult result = readInspectionOutput(output);
        EXPECT_EQ(result.error, std::nullopt) << output;
        EXPECT_EQ(result.inspection, expected) << output;
    }
}

// The defaults stand for pieces that were not reached, so a case names no more than what its
// output gets to.
Inspection withTrailing(std::string policy, std::uint64_t retries, std::vector<TmpfsMount> tmpfs = {},
                               std::string networkMode = "", std::string image = "") {
    Inspection inspection = withPolicy(std::move(policy));
    inspection.MaximumRetryCount = retries;
    inspection.Tmpfs = std::move(tmpfs);
    inspection.NetworkMode = std::move(networkMode);
    inspection.ConfigImage = std::move(image);
    return inspection;
}

TEST(ReadInspectionOutput, ReadsTheRetryCountTmpfsNetworkModeAndImage) {
    // The largest count is 18446744073709551615, the top of 64 unsigned bits. One more does not
    // wrap or clamp but reads as 0, as do a sign, a trailing letter, quotes and an empty field
    // between two spaces. Leading zeros are fine: 007 is 7. A wrong JSON shape, such as an array
    // for tmpfs, empties that piece without an error, and the pieces after it are still read.
    const std::pair<std::string, Inspection> cases[] = {
        {"[] {} [] {} on-failure 5 {\"/run\":\"rw,size=64m\",\"/tmp\":\"\"} \"container:c1ff\" \"app@sha256:ab\"\n",
         withTrailing("on-failure", 5, {{"/run", "rw,size=64m"}, {"/tmp", ""}}, "container:c1ff", "app@sha256:ab")},
        {"[] {} [] {} always 0 null \"default\" \"nginx:1.25\"\n", withTrailing("always", 0, {}, "default", "nginx:1.25")},
        {"[] {} [] {} no 0 null \"host\" \"x\"\n", withTrailing("no", 0, {}, "host", "x")},
        {"[] {} [] {} no 3   {\"/a\":\"\"}   \"host\"  \"img\"", withTrailing("no", 3, {{"/a", ""}}, "host", "img")},
        // Retry counts: decimal digits, or none.
        {"[] {} [] {} on-failure 007", withTrailing("on-failure", 7)},
        {"[] {} [] {} on-failure 18446744073709551615", withTrailing("on-failure", 18446744073709551615ull)},
        {"[] {} [] {} on-failure 18446744073709551616", withTrailing("on-failure", 0)},
        {"[] {} [] {} on-failure -1", withTrailing("on-failure", 0)},
        {"[] {} [] {} on-failure 5x", withTrailing("on-failure", 0)},
        {"[] {} [] {} on-failure \"5\"", withTrailing("on-failure", 0)},
        {"[] {} [] {} on-failure  5", withTrailing("on-failure", 0)},
        // Ended early: what was not reached is empty.
        {"[] {} [] {} on-failure 5\n", withTrailing("on-failure", 5)},
        {"[] {} [] {} on-failure 5 \r\n{\"/a\":\"\"}", withTrailing("on-failure", 5)},
        {"[] {} [] {} no 0 {\"/a\":\"\"}\n\"host\" \"img\"", withTrailing("no", 0, {{"/a", ""}})},
        {"[] {} [] {} no 0 null \"host\"", withTrailing("no", 0, {}, "host")},
        {"[] {} [] {} no\n5 null \"host\" \"img\"", withTrailing("no", 0)},
        // Shapes docker never prints count as empty.
        {"[] {} [] {} no 0 [\"/run\"] 5 {\"a\":\"b\"}", withTrailing("no", 0)},
        {"[] {} [] {} no 0 \"/run\" [\"host\"] null", withTrailing("no", 0)},
    };
    for (const auto& [output, expected] : cases) {
        InspectResult result = readInspectionOutput(output);
        EXPECT_EQ(result.error, std::nullopt) << output;
        EXPECT_EQ(result.inspection, expected) << output;
    }
}

// The whole container: the image ID, then Config and HostConfig. Reaching
// the image ID piece is what tells such an output from a shorter one.
TEST(ReadInspectionOutput, ReadsTheImageIdConfigAndHostConfig) {
    // There is no newline here, because each case continues this line with its own rest.
    const std::string start = "[] {} [] {} always 0 null \"default\" \"app:1\"";
    // The optionals keep two outcomes apart. An ImageId of nullopt means that the output ended
    // before the piece, while an empty string means that the piece was there but held no text.
    // Config and Host are nullopt both when not reached and when they are not JSON objects; an
    // empty object gives a default value instead.
    struct Case {
        std::string rest;
        std::optional<std::string> imageId;
        std::optional<ContainerConfig> config;
        std::optional<HostConfig> host;
    };
    ContainerConfig withCommand;
    withCommand.Cmd = {"serve", "--port=80"};
    HostConfig withCapability;
    withCapability.CapAdd = {"NET_ADMIN"};
    const Case cases[] = {
        {"\n", std::nullopt, std::nullopt, std::nullopt},
        {" \"sha256:ab\"\n", "sha256:ab", std::nullopt, std::nullopt},
        {" \"sha256:ab\" {\"Cmd\":[\"serve\",\"--port=80\"]} {\"CapAdd\":[\"NET_ADMIN\"]}\n", "sha256:ab",
         withCommand, withCapability},
        {" \"sha256:ab\" {} {} later pieces are ignored\n", "sha256:ab", ContainerConfig{}, HostConfig{}},
        // Reached, but docker gave no text: no image to ask about.
        {" null null null\n", "", std::nullopt, std::nullopt},
        {" 5 [\"Cmd\"] \"CapAdd\"\n", "", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        InspectResult result = readInspectionOutput(start + c.rest);
        EXPECT_EQ(result.error, std::nullopt) << c.rest;
        // The image read before these pieces must come through whatever follows it.
        EXPECT_EQ(result.inspection.ConfigImage, "app:1") << c.rest;
        EXPECT_EQ(result.inspection.ImageId, c.imageId) << c.rest;
        EXPECT_EQ(result.inspection.Config, c.config) << c.rest;
        EXPECT_EQ(result.inspection.Host, c.host) << c.rest;
    }
}

TEST(ReadInspectionOutput, NamesThePieceThatIsNotJSON) {
    // The piece named is the one where reading stops making sense, which can lie after the visible
    // slip. In ["A=1"]] the environment is complete at the first bracket, so the second one is
    // blamed on networks. A tab does not separate pieces: after "default" it makes the image
    // unreadable, not the network mode. A raw tab inside a string, a lone surrogate and a byte
    // that is not UTF-8 are all refused as JSON.
    const std::pair<const char*, const char*> cases[] = {
        {"nul {} [] {} no\n", "environment"},
        {"[\"A=1\" {} [] {} no\n", "environment"},
        {"[\"A=1\"]] {} [] {} no\n", "networks"},
        {"[] {\"a\" [] {} no\n", "networks"},
        {"[] {} [1,] {} no\n", "volumes"},
        {"[] {} [] {\"80/tcp\":[}] no\n", "ports"},
        {"[] {} [] nullx no\n", "ports"},
        {"[\"\xFF\"] {} [] {} no\n", "environment"},
        {"[\"\\ud800\"] {} [] {} no\n", "environment"},
        {"[\"raw\ttab\"] {} [] {} no\n", "environment"},
        {"[] {} [] {} no 0 {\"/a\"} \"default\" \"x\"\n", "tmpfs"},
        {"[] {} [] {} no 0 nul \"default\" \"x\"\n", "tmpfs"},
        {"[] {} [] {} no 0 null default \"x\"\n", "network mode"},
        {"[] {} [] {} no 0 null \"a\\x\" \"x\"\n", "network mode"},
        {"[] {} [] {} no 0 null \"default\" \"x\n", "image"},
        {"[] {} [] {} no 0 null \"default\" x\n", "image"},
        {"[\"A=1\"] {} [] {} always 2 {} \"default\"\t\"x\"\n", "image"},
        {"[] {} [] {} no 0 null \"default\" \"x\" sha256\n", "image ID"},
        {"[] {} [] {} no 0 null \"default\" \"x\" \"sha256:ab\"\t{\"Cmd\":[\"x\"]}\n", "config"},
        {"[] {} [] {} no 0 null \"default\" \"x\" \"sha256:ab\" {\"Cmd\":[}\n", "config"},
        {"[] {} [] {} no 0 null \"default\" \"x\" \"sha256:ab\" {} {\"CapAdd\":[\"A\"\n", "host config"},
    };
    for (const auto& [output, piece] : cases) {
        InspectResult result = readInspectionOutput(output);
        ASSERT_TRUE(result.error.has_value()) << output;
        std::string expectedStart = std::string("unreadable docker inspect output: ") + piece + ": ";
        // The start is compared by itself because the reason after it is the parser's wording. The
        // next two checks require that there is a reason and that the library's own exception tag
        // has been removed from it.
        EXPECT_EQ(result.error->substr(0, expectedStart.size()), expectedStart) << *result.error;
        EXPECT_GT(result.error->size(), expectedStart.size()) << *result.error;
        EXPECT_EQ(result.error->find("json.exception"), std::string::npos) << *result.error;
        // Nothing read before the error is kept. In the case with always 2, the environment A=1
        // was readable, yet the whole Inspection comes back empty.
        EXPECT_EQ(result.inspection, Inspection{}) << output;
    }
}

TEST(ReadInspectionOutput, SurvivesHostileValues) {
    // With 200000 nested arrays, a reader that calls itself for each level could run out of stack.
    // The answer has to be an ordinary error that names the environment.
    std::string deep = std::string(200000, '[') + std::string(200000, ']') + " {} [] {} no\n";
    InspectResult deepResult = readInspectionOutput(deep);
    ASSERT_TRUE(deepResult.error.has_value());
    EXPECT_EQ(deepResult.error->rfind("unreadable docker inspect output: environment: ", 0), 0u);

    // Numbers too large for 64 bits are still valid JSON. In the environment they are skipped like
    // other values that are not strings, and as a HostPort the number reads as empty text while
    // the binding itself stays.
    InspectResult hugeNumbers = readInspectionOutput(
        "[123456789012345678901234567890,\"A=1\",-1e300] {} [] "
        "{\"1/tcp\":[{\"HostPort\":123456789012345678901234567890}]} no");
    EXPECT_EQ(hugeNumbers.error, std::nullopt);
    EXPECT_EQ(hugeNumbers.inspection.Env, std::vector<std::string>{"A=1"});
    EXPECT_EQ(hugeNumbers.inspection.Ports, (std::vector<PortBinding>{{"1/tcp", "", ""}}));

    // Valid JSON, but beyond any double: refused like a syntax error.
    InspectResult overflow = readInspectionOutput("[] {} [1e999999] {} no");
    ASSERT_TRUE(overflow.error.has_value());
    EXPECT_EQ(overflow.error->rfind("unreadable docker inspect output: volumes: ", 0), 0u) << *overflow.error;
}

TEST(InspectContainer, RunsOneInspectWithTheTemplate) {
    test_support::ScriptedDocker docker;
    docker.giveInspect("c1", test_support::shopInspection);
    InspectResult result = inspectContainer(docker.runner(), "c1");

    ASSERT_EQ(docker.calls().size(), 1u);
    // The whole argument list is compared, so an added flag or a second container would show up
    // here.
    EXPECT_EQ(docker.calls()[0], (std::vector<std::string>{"inspect", "--format", inspectionTemplate, "c1"}));
    // The five pieces of the short form first, so its output still reads.
    EXPECT_EQ(std::string_view(inspectionTemplate), test_support::pinned::inspectionTemplate);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.inspection.Env, std::vector<std::string>{"TZ=UTC"});
    EXPECT_EQ(result.inspection.Networks, std::vector<NetworkEndpoint>{{"shop_default"}});
    EXPECT_EQ(result.inspection.RestartPolicy, "always");
}

TEST(InspectContainer, PassesTheRunErrorOnAndIgnoresItsOutput) {
    test_support::ScriptedDocker docker;
    // The output is readable and the exit code is 1. The run error has to win, unchanged and
    // without the "unreadable" prefix, and TZ=UTC must not appear in the result.
    docker.giveInspect("c1", "[\"TZ=UTC\"] {} [] {} always\n", 1);
    InspectResult result = inspectContainer(docker.runner(), "c1");
    EXPECT_EQ(result.error, "exit status 1");
    EXPECT_EQ(result.inspection, Inspection{});
}

}  // namespace
}  // namespace docker
