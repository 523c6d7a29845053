#include <gtest/gtest.h>

#include "docker/json_extractors.h"

namespace docker {
namespace {

using nlohmann::ordered_json;

TEST(ParseJSONStringArray, DecodesTheStrings) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"(["A=1","B=2"])", {"A=1", "B=2"}},
        {R"(["X=a,b"])", {"X=a,b"}},
        {R"(["JAVA_OPTS=-Xmx1g -Xms1g"])", {"JAVA_OPTS=-Xmx1g -Xms1g"}},
        {R"(["A=\u003cb\u003e","Q=\"x\"","P=C:\\dir","N=é"])", {"A=<b>", "Q=\"x\"", "P=C:\\dir", "N=é"}},
        {R"([""])", {""}},
        {R"([])", {}},
        {R"(["a",1,null,true,["b"],{"c":"d"},"e"])", {"a", "e"}},
        {R"({"A":"1"})", {}},
        {R"("A=1")", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseJSONStringArray(ordered_json::parse(text)), expected) << text;
    }
}

TEST(ParseJSONNetworkNames, ListsTheKeysInDockersOrder) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"({"shop_default":{"IPAMConfig":null,"Aliases":["web"],"NetworkID":"ab"}})", {"shop_default"}},
        {R"({"zeta":{},"alpha":{},"mid":{}})", {"zeta", "alpha", "mid"}},
        {R"({"n":{"Name":"x"}})", {"n"}},
        {R"({})", {}},
        {R"(["zeta"])", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseJSONNetworkNames(ordered_json::parse(text)), expected) << text;
    }
}

TEST(ParseJSONVolumeMounts, ReadsEachMount) {
    const std::pair<const char*, std::vector<Mount>> cases[] = {
        {R"([{"Type":"bind","Source":"/srv/my data","Destination":"/data","Mode":"","RW":false}])",
         {{"bind", "", "/srv/my data", "/data", true}}},
        {R"([{"Type":"volume","Name":"dbdata","Source":"/var/lib/docker/volumes/dbdata/_data",)"
         R"("Destination":"/var/lib/postgresql/data","Driver":"local","Mode":"z","RW":true}])",
         {{"volume", "dbdata", "/var/lib/docker/volumes/dbdata/_data", "/var/lib/postgresql/data", false}}},
        {R"([{"Type":"tmpfs","Source":"","Destination":"/run","RW":true},{"Type":"npipe","Source":"\\\\.\\pipe\\x","Destination":"\\\\.\\pipe\\x","RW":true}])",
         {{"tmpfs", "", "", "/run", false}, {"npipe", "", "\\\\.\\pipe\\x", "\\\\.\\pipe\\x", false}}},
        {R"([{"Destination":"/no-rw"}])", {{"", "", "", "/no-rw", false}}},
        {R"([{"Destination":"/odd-rw","RW":0,"Type":5,"Source":null}])", {{"", "", "", "/odd-rw", false}}},
        {R"([{"Type":"bind","Source":"/a"},"text",7,{"Destination":3},{"Destination":"/b"}])",
         {{"", "", "", "/b", false}}},
        {R"([])", {}},
        {R"({"Destination":"/d"})", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseJSONVolumeMounts(ordered_json::parse(text)), expected) << text;
    }
}

TEST(ParseJSONPorts, GivesOneEntryPerBindingInDockersOrder) {
    const std::pair<const char*, std::vector<PortBinding>> cases[] = {
        {R"({"80/tcp":[{"HostIp":"","HostPort":"8080"},{"HostIp":"::1","HostPort":"8081"}],)"
         R"("53/udp":[{"HostIp":"127.0.0.1","HostPort":""}],"443/tcp":null})",
         {{"80/tcp", "", "8080"}, {"80/tcp", "::1", "8081"}, {"53/udp", "127.0.0.1", ""}}},
        {R"({"9000/tcp":[{"HostIp":"","HostPort":"1"}],"1000/tcp":[{"HostIp":"","HostPort":"2"}]})",
         {{"9000/tcp", "", "1"}, {"1000/tcp", "", "2"}}},
        {R"({"80/tcp":[],"81/tcp":null,"82/tcp":{"HostPort":"1"},"83/tcp":[7,{"HostPort":"9"}]})",
         {{"83/tcp", "", "9"}}},
        {R"({"80/tcp":[{"HostIp":1,"HostPort":null}]})", {{"80/tcp", "", ""}}},
        {R"({})", {}},
        {R"([{"HostIp":"","HostPort":"1"}])", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseJSONPorts(ordered_json::parse(text)), expected) << text;
    }
}

}  // namespace
}  // namespace docker
