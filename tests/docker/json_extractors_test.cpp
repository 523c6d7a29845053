/*
 * Tests the functions that each turn one JSON text from docker into plain values: strings,
 * networks, mounts, ports, tmpfs paths or a single text. Each returns a JSONReading, which holds a
 * value and an optional error. Valid JSON of an unexpected shape is no error and reads as empty,
 * whereas text that is not JSON gives an error and no value. Most tests are tables of text and
 * expected value that go through readValid, which also checks that no error was reported. Order
 * matters throughout, since the results must follow docker's order, not a sorted one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docker/json_extractors.h"

namespace docker {
namespace {

// The value read from a text that must be JSON.
template <typename T>
T readValid(JSONReading<T> reading, const char* text) {
    // This has to be an EXPECT: an ASSERT returns without a value and does not compile in a
    // function that returns one. After a failure the value is still handed back and compared.
    EXPECT_EQ(reading.error, std::nullopt) << text;
    return std::move(reading.value);
}

TEST(ParseJSONStringArray, DecodesTheStrings) {
    // Elements that are not strings are left out, and what is nested in them is not lifted up: "b"
    // inside ["b"] is lost, so that case gives a and e. An empty string is an element like any
    // other and stays.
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
        EXPECT_EQ(readValid(parseJSONStringArray(text), text), expected) << text;
    }
}

TEST(ParseJSONNetworks, ListsTheKeysInDockersOrder) {
    // The name is the key of the member. A Name inside the endpoint, as in the case of n, has no
    // say.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {R"({"shop_default":{"IPAMConfig":null,"Aliases":["web"],"NetworkID":"ab"}})", {"shop_default"}},
        {R"({"zeta":{},"alpha":{},"mid":{}})", {"zeta", "alpha", "mid"}},
        {R"({"n":{"Name":"x"}})", {"n"}},
        {R"({})", {}},
        {R"(["zeta"])", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        std::vector<std::string> names;
        // The vector returned by readValid is a temporary, which the range-based loop keeps alive
        // until it ends.
        for (const NetworkEndpoint& endpoint : readValid(parseJSONNetworks(text), text)) names.push_back(endpoint.Name);
        EXPECT_EQ(names, expected) << text;
    }
}

TEST(ParseJSONNetworks, KeepsEachEndpointsAliasStrings) {
    // An endpoint is its name, its aliases and its links, in that order. Aliases that are null or
    // an object count as none without dropping the network, and DNSNames is not read.
    const std::pair<const char*, std::vector<NetworkEndpoint>> cases[] = {
        {R"({"shop_backend":{"IPAMConfig":null,"Aliases":["shop-db-1","db"],"NetworkID":"x"},)"
         R"("bridge":{"Aliases":null},"front":{"Aliases":["a",1,"b",["c"],{"d":"e"}]}})",
         {{"shop_backend", {"shop-db-1", "db"}}, {"bridge"}, {"front", {"a", "b"}}}},
        {R"({"n":{"Aliases":[]}})", {{"n"}}},
        {R"({"n":{"Links":["l"],"Aliases":{"x":"y"},"DNSNames":["z"]}})", {{"n", {}, {"l"}}}},
        {R"([{"Aliases":["x"]}])", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(readValid(parseJSONNetworks(text), text), expected) << text;
    }
}

// A repeated key keeps its first place and its last value, so a name never
// appears twice and nothing of an overwritten value survives.
TEST(JSONExtractors, ARepeatedKeyKeepsItsFirstPlaceAndItsLastValue) {
    // The second b is empty, so the alias x of the first must be gone, while b still stands before
    // a.
    EXPECT_EQ(readValid(parseJSONNetworks(R"({"b":{"Aliases":["x"]},"a":{},"b":{}})"), ""),
              (std::vector<NetworkEndpoint>{{"b"}, {"a"}}));
    EXPECT_EQ(readValid(parseJSONNetworks(R"({"n":{"Aliases":["x"],"Aliases":["y"]}})"), ""),
              (std::vector<NetworkEndpoint>{{"n", {"y"}}}));
    // The last value of 80/tcp has two bindings. In the second, HostIp is first "h" and then 7;
    // the number replaces the text and reads as empty, so the binding is left with two empty
    // fields.
    EXPECT_EQ(readValid(parseJSONPorts(R"({"80/tcp":[{"HostPort":"1"}],"81/tcp":[{"HostPort":"2"}],)"
                                       R"("80/tcp":[{"HostPort":"3"},{"HostIp":"h","HostIp":7}]})"),
                        ""),
              (std::vector<PortBinding>{{"80/tcp", "", "3"}, {"80/tcp", "", ""}, {"81/tcp", "", "2"}}));
    // The first mount loses its destination when 5 replaces "/a", and a mount without one is
    // dropped. In the second, "no" replaces false for RW, so the mount counts as writable, and the
    // later Source "/t" wins.
    EXPECT_EQ(readValid(parseJSONVolumeMounts(R"([{"Destination":"/a","Type":"bind","Destination":5},)"
                                              R"({"RW":false,"Destination":"/b","RW":"no","Source":"/s","Source":"/t"}])"),
                        ""),
              (std::vector<Mount>{{"", "", "/t", "/b", false}}));
    EXPECT_EQ(readValid(parseJSONTmpfs(R"({"/a":"1","/b":"2","/a":"3"})"), ""),
              (std::vector<TmpfsMount>{{"/a", "3"}, {"/b", "2"}}));
}

// Objects as large as docker's port ranges make them: every member in
// place, however many.
TEST(JSONExtractors, ReadsLargeObjectsInDockersOrder) {
    std::string json = "{";
    std::vector<PortBinding> expected;
    // Counting down from 65535 to 32768 gives 32768 members in descending order, so sorting the
    // keys upwards, as text or as numbers, would break the comparison.
    for (int port = 65535; port >= 32768; --port) {
        std::string key = std::to_string(port) + "/udp";
        // The first member is the one without a comma before it.
        if (port != 65535) json += ',';
        json += "\"" + key + "\":[{\"HostIp\":\"\",\"HostPort\":\"" + std::to_string(port) + "\"}]";
        expected.push_back({key, "", std::to_string(port)});
    }
    json += "}";
    EXPECT_EQ(readValid(parseJSONPorts(json), "32768 ports"), expected);
}

TEST(ParseJSONVolumeMounts, ReadsEachMount) {
    // A mount is read-only just when RW is the literal false; a missing RW or a 0 leaves it
    // writable. Destination decides whether an entry counts: without a text there it is dropped,
    // even with a Type and a Source, while other fields of the wrong type read as empty. In the
    // case with five elements, the last alone has a usable destination.
    const std::pair<const char*, std::vector<Mount>> cases[] = {
        {R"([{"Type":"bind","Source":"/srv/my data","Destination":"/data","Mode":"","RW":false,"Propagation":"rprivate"}])",
         {{"bind", "", "/srv/my data", "/data", true, "rprivate"}}},
        {R"([{"Type":"volume","Name":"dbdata","Source":"/var/lib/docker/volumes/dbdata/_data",)"
         R"("Destination":"/var/lib/postgresql/data","Driver":"local","Mode":"z","RW":true}])",
         {{"volume", "dbdata", "/var/lib/docker/volumes/dbdata/_data", "/var/lib/postgresql/data", false}}},
        {R"([{"Type":"tmpfs","Source":"","Destination":"/run","RW":true},{"Type":"npipe","Source":"\\\\.\\pipe\\x","Destination":"\\\\.\\pipe\\x","RW":true}])",
         {{"tmpfs", "", "", "/run", false}, {"npipe", "", "\\\\.\\pipe\\x", "\\\\.\\pipe\\x", false}}},
        {R"([{"Type":"bind","Source":"/a","Destination":"/b","RW":true,"Propagation":"rslave"},)"
         R"({"Type":"bind","Source":"/c","Destination":"/d","RW":false,"Propagation":7}])",
         {{"bind", "", "/a", "/b", false, "rslave"}, {"bind", "", "/c", "/d", true, ""}}},
        {R"([{"Destination":"/no-rw"}])", {{"", "", "", "/no-rw", false}}},
        {R"([{"Destination":"/odd-rw","RW":0,"Type":5,"Source":null}])", {{"", "", "", "/odd-rw", false}}},
        {R"([{"Type":"bind","Source":"/a"},"text",7,{"Destination":3},{"Destination":"/b"}])",
         {{"", "", "", "/b", false}}},
        {R"([])", {}},
        {R"({"Destination":"/d"})", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(readValid(parseJSONVolumeMounts(text), text), expected) << text;
    }
}

TEST(ParseJSONPorts, GivesOneEntryPerBindingInDockersOrder) {
    // A port gives as many entries as its array holds objects, so [], null and a bare object give
    // none, and in [7,{"HostPort":"9"}] the 7 is skipped. Inside a binding, values that are not
    // strings become empty text but the entry stays.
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
        EXPECT_EQ(readValid(parseJSONPorts(text), text), expected) << text;
    }
}

// A repeated port replaces every earlier binding of it, also with none, and
// keeps the place where it first stood among ports of one or more bindings.
TEST(ParseJSONPorts, ARepeatedPortReplacesItsBindingsInItsFirstPlace) {
    // In the second case a grows from one binding to two, 5 and 6, in front of b and c, so the
    // later ports must move along. In the third, a first appears with an empty array and still
    // comes before b once it has a binding. In the last, the final value is an object instead of
    // an array, which leaves a with nothing.
    const std::pair<const char*, std::vector<PortBinding>> cases[] = {
        {R"({"80/tcp":[{"HostPort":"1"},{"HostPort":"2"}],"81/tcp":[{"HostPort":"3"}],"80/tcp":null})",
         {{"81/tcp", "", "3"}}},
        {R"({"a":[{"HostPort":"1"}],"b":[{"HostPort":"2"}],"c":[{"HostPort":"3"}],"b":[{"HostPort":"4"}],)"
         R"("a":[{"HostPort":"5"},{"HostPort":"6"}]})",
         {{"a", "", "5"}, {"a", "", "6"}, {"b", "", "4"}, {"c", "", "3"}}},
        {R"({"a":[],"b":[{"HostPort":"1"}],"a":[{"HostPort":"2"}]})", {{"a", "", "2"}, {"b", "", "1"}}},
        {R"({"a":[{"HostIp":"x"}],"a":[{"HostIp":"y"}],"a":{"HostPort":"7"}})", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(readValid(parseJSONPorts(text), text), expected) << text;
    }
}

TEST(ParseJSONTmpfs, GivesEachPathWithItsOptions) {
    // Options that are not a string read as empty, but the path is kept: "/x":5 is still a mount
    // at /x. That differs from string arrays, where such elements vanish.
    const std::pair<const char*, std::vector<TmpfsMount>> cases[] = {
        {R"({"/run":"rw,noexec,nosuid,size=65536k","/tmp":"","/x":5,"/y":null})",
         {{"/run", "rw,noexec,nosuid,size=65536k"}, {"/tmp", ""}, {"/x", ""}, {"/y", ""}}},
        {R"({"/b":"","/a":""})", {{"/b", ""}, {"/a", ""}}},
        {R"({"/run":{"size":"1m"}})", {{"/run", ""}}},
        {R"({})", {}},
        {R"(["/run"])", {}},
        {R"("/run")", {}},
        {R"(null)", {}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(readValid(parseJSONTmpfs(text), text), expected) << text;
    }
}

TEST(ParseJSONText, DecodesAStringAndNothingElse) {
    // An empty string, null and values of other types all come back as "" without an error, so a
    // caller cannot tell them apart by the value.
    const std::pair<const char*, std::string> cases[] = {
        {R"("registry/app:1@sha256:ab")", "registry/app:1@sha256:ab"},
        {R"("a\u0040b")", "a@b"},
        {R"("")", ""},
        {R"(5)", ""},
        {R"(null)", ""},
        {R"(["x"])", ""},
        {R"({"x":"y"})", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(readValid(parseJSONText(text), text), expected) << text;
    }
}

TEST(JSONExtractors, ATextThatIsNotJSONIsAnErrorWithNothingRead) {
    // The text "{} {}" fails because a second value follows a complete one, and the empty text
    // because it holds no value at all.
    for (const char* text : {R"({"a":"b",)", R"(["a" "b"])", "nul", "", "{} {}", R"("\ud800")"}) {
        SCOPED_TRACE(text);
        // The error from the string array serves as the reference: the other functions must report
        // the same words for the same text.
        auto strings = parseJSONStringArray(text);
        ASSERT_TRUE(strings.error.has_value());
        EXPECT_EQ(strings.error->find("json.exception"), std::string::npos) << *strings.error;
        EXPECT_TRUE(strings.value.empty());
        auto tmpfs = parseJSONTmpfs(text);
        EXPECT_EQ(tmpfs.error, strings.error);
        EXPECT_TRUE(tmpfs.value.empty());
        auto networks = parseJSONNetworks(text);
        EXPECT_EQ(networks.error, strings.error);
        EXPECT_TRUE(networks.value.empty());
        EXPECT_EQ(parseJSONText(text).error, strings.error);
    }
    // The reason says what was wrong and where, as the parser words it.
    EXPECT_EQ(parseJSONText("nul").error,
              "parse error at line 1, column 4: syntax error while parsing value - invalid literal; last read: 'nul'");
}

}  // namespace
}  // namespace docker
