// What the written file must hold for compose to recreate the containers that
// ran: the pinned image, retry counts, tmpfs storage, shared network stacks,
// service aliases, bind propagation, and the same bytes on every export.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"

namespace e2e {
namespace {

// What docker prints for one container, piece by piece; the defaults are
// those of a container with nothing in it, created from the listed image.
struct Inspection {
    // The pieces are raw text, put into the output as they stand, so a case can also supply broken
    // JSON.
    std::string env = "[]";
    std::string networks = "{}";
    std::string mounts = "[]";
    std::string ports = "{}";
    // The policy is a bare word without quotes, unlike networkMode and image, which are JSON
    // strings and carry their quotes in the value.
    std::string policy = "";
    std::string retries = "0";
    std::string tmpfs = "null";
    std::string networkMode = R"("default")";
    std::string image = R"("app:1")";

    // Joins the nine pieces with single spaces in the order the program reads them. The defaults
    // give [] {} [] {}  0 null "default" "app:1", with two spaces in a row where the empty policy
    // stands; that gap has to stay, or the retry count would move into the policy's place.
    std::string text() const {
        return env + " " + networks + " " + mounts + " " + ports + " " + policy + " " + retries + " " + tmpfs + " " +
               networkMode + " " + image + "\n";
    }
};

// One container "svc" of stack "app", listed with the image app:1.
struct Case {
    // Shown in the failure trace, to tell apart cases that run in one loop.
    const char* description;
    Inspection inspection;
    // The whole text of the written file, compared exactly, so key order, indentation and the
    // final line feed count.
    std::string file;
    std::string expectation;  // for check_compose.py
};

// 64 hexadecimal digits are the full length of a SHA-256 digest.
const std::string digest = "sha256:" + std::string(64, 'a');

class RecreationTest : public ExportTest {
protected:
    // All cases of a test share one sandbox. Each round overwrites the listing and the inspect
    // reply for c1, so nothing of the previous case is left in them. The export has to come before
    // expectComposeReadsBack, which checks the file and not the replies: the exact text is
    // compared first, then its meaning to compose.
    void expectFiles(std::span<const Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.description);
            sandbox.givePs("c1 svc app:1 app\n");
            sandbox.giveInspect("c1", c.inspection.text());
            EXPECT_EQ(exportToFile("app"), c.file);
            expectComposeReadsBack(outFile(), c.expectation);
        }
    }
};

TEST_F(RecreationTest, AnImagePinnedByDigestKeepsItsDigest) {
    // A digest in the image piece wins over the listed app:1, with or without a tag before it.
    // Compose replaces variables in the file, so a dollar sign is written twice: reg/a$b becomes
    // reg/a$$b and reads back as reg/a$b. In the last case x@y is inside an array, and an at sign
    // there must not be taken for a digest.
    const Case cases[] = {
        {"digest only", {.image = "\"registry/app@" + digest + "\""},
         "services:\n  svc:\n    image: registry/app@" + digest + "\n",
         R"({"svc": {"image": "registry/app@)" + digest + R"("}})"},
        {"tag and digest", {.image = "\"registry/app:1@" + digest + "\""},
         "services:\n  svc:\n    image: registry/app:1@" + digest + "\n",
         R"({"svc": {"image": "registry/app:1@)" + digest + R"("}})"},
        {"a dollar in the reference", {.image = "\"reg/a$b@" + digest + "\""},
         "services:\n  svc:\n    image: reg/a$$b@" + digest + "\n",
         R"({"svc": {"image": "reg/a$b@)" + digest + R"("}})"},
        // Without a digest the listed image stays: for a tag that has moved
        // on, docker lists the image ID, which is the image that ran.
        {"no digest", {.image = R"("app:latest")"}, "services:\n  svc:\n    image: app:1\n",
         R"({"svc": {"image": "app:1"}})"},
        {"not a text", {.image = R"(["x@y"])"}, "services:\n  svc:\n    image: app:1\n",
         R"({"svc": {"image": "app:1"}})"},
    };
    expectFiles(cases);
}

TEST_F(RecreationTest, OnFailureKeepsItsRetryCount) {
    // A count is written only for on-failure and only above zero: 5 gives on-failure:5, while 0
    // and -1 give plain on-failure. With always or an empty policy the count of 3 is dropped, and
    // the empty policy leaves out the restart key altogether.
    const Case cases[] = {
        {"five retries", {.policy = "on-failure", .retries = "5"},
         "services:\n  svc:\n    image: app:1\n    restart: on-failure:5\n",
         R"({"svc": {"image": "app:1", "restart": "on-failure:5"}})"},
        {"no limit", {.policy = "on-failure", .retries = "0"},
         "services:\n  svc:\n    image: app:1\n    restart: on-failure\n",
         R"({"svc": {"image": "app:1", "restart": "on-failure"}})"},
        {"not a count", {.policy = "on-failure", .retries = "-1"},
         "services:\n  svc:\n    image: app:1\n    restart: on-failure\n",
         R"({"svc": {"image": "app:1", "restart": "on-failure"}})"},
        {"other policies have no count", {.policy = "always", .retries = "3"},
         "services:\n  svc:\n    image: app:1\n    restart: always\n",
         R"({"svc": {"image": "app:1", "restart": "always"}})"},
        {"no policy", {.policy = "", .retries = "3"}, "services:\n  svc:\n    image: app:1\n",
         R"({"svc": {"image": "app:1"}})"},
    };
    expectFiles(cases);
}

TEST_F(RecreationTest, TmpfsStaysInMemory) {
    // These have an empty Source, so treating them as ordinary volumes would leave nothing to put
    // before the colon.
    const std::string tmpfsMount = R"({"Type":"tmpfs","Source":"","Destination":"/cache","Mode":"","RW":true,"Propagation":""})";
    const std::string runMount = R"({"Type":"tmpfs","Source":"","Destination":"/run","Mode":"","RW":true,"Propagation":""})";
    const std::string bindMount = R"({"Type":"bind","Source":"/srv","Destination":"/srv","Mode":"","RW":true,"Propagation":"rprivate"})";
    // A tmpfs can be reported in two places, as a member of the tmpfs piece or as an entry of the
    // mounts piece, and both end up in one tmpfs list. In the third case /run is in both: the
    // member wins because it carries the options, giving /run:size=1m, and the mount at /run is
    // not written again. /cache follows it, and the bind mount goes to volumes. The expectation
    // still names all three mounts, as docker reported them.
    const Case cases[] = {
        {"--tmpfs with and without options",
         {.tmpfs = R"({"/run":"rw,noexec,nosuid,size=65536k","/tmp":""})"},
         "services:\n  svc:\n    image: app:1\n    tmpfs:\n    - /run:rw,noexec,nosuid,size=65536k\n    - /tmp\n",
         R"({"svc": {"image": "app:1", "tmpfs": ["/run:rw,noexec,nosuid,size=65536k", "/tmp"]}})"},
        {"a tmpfs mount is no volume", {.mounts = "[" + tmpfsMount + "]"},
         "services:\n  svc:\n    image: app:1\n    tmpfs:\n    - /cache\n",
         R"({"svc": {"image": "app:1", "volumes": [{"type": "tmpfs", "destination": "/cache"}]}})"},
        {"members first, then mounts at other paths",
         {.mounts = "[" + tmpfsMount + "," + bindMount + "," + runMount + "]", .tmpfs = R"({"/run":"size=1m"})"},
         "services:\n  svc:\n    image: app:1\n    tmpfs:\n    - /run:size=1m\n    - /cache\n"
         "    volumes:\n    - /srv:/srv\n",
         R"({"svc": {"image": "app:1", "tmpfs": ["/run:size=1m"], "volumes": [
             {"type": "tmpfs", "destination": "/cache"},
             {"type": "bind", "source": "/srv", "destination": "/srv", "rw": true},
             {"type": "tmpfs", "destination": "/run"}]}})"},
        {"mounts in destination order, whatever order docker reports",
         {.mounts = "[" + runMount + "," + tmpfsMount + "]"},
         "services:\n  svc:\n    image: app:1\n    tmpfs:\n    - /cache\n    - /run\n",
         R"({"svc": {"image": "app:1", "volumes": [
             {"type": "tmpfs", "destination": "/cache"},
             {"type": "tmpfs", "destination": "/run"}]}})"},
        {"dollars", {.tmpfs = R"({"/a$b":"uid=$1"})"},
         "services:\n  svc:\n    image: app:1\n    tmpfs:\n    - /a$$b:uid=$$1\n",
         R"({"svc": {"image": "app:1", "tmpfs": ["/a$b:uid=$1"]}})"},
        {"none", {.tmpfs = "{}"}, "services:\n  svc:\n    image: app:1\n", R"({"svc": {"image": "app:1"}})"},
    };
    expectFiles(cases);
}

TEST_F(RecreationTest, BindPropagationOtherThanTheDefaultIsKept) {
    // Builds a mounts piece with one bind mount. readWrite is inserted without quotes and so must
    // be true or false as JSON writes them; propagation is put in quotes.
    auto bind = [](const char* readWrite, const char* propagation) {
        return std::string(R"([{"Type":"bind","Source":"/h","Destination":"/c","Mode":"","RW":)") + readWrite +
               R"(,"Propagation":")" + propagation + R"("}])";
    };
    // Options after the destination are joined by a comma, with ro first: a read-only mount with
    // rshared gives /h:/c:ro,rshared. rprivate is the default and is left out, so a read-only
    // mount with it ends in plain :ro. The last case gives a named volume rslave, which must not
    // reach the file.
    const Case cases[] = {
        {"rslave", {.mounts = bind("true", "rslave")},
         "services:\n  svc:\n    image: app:1\n    volumes:\n    - /h:/c:rslave\n",
         R"({"svc": {"image": "app:1", "volumes": [
             {"type": "bind", "source": "/h", "destination": "/c", "rw": true, "propagation": "rslave"}]}})"},
        {"read-only rshared", {.mounts = bind("false", "rshared")},
         "services:\n  svc:\n    image: app:1\n    volumes:\n    - /h:/c:ro,rshared\n",
         R"({"svc": {"image": "app:1", "volumes": [
             {"type": "bind", "source": "/h", "destination": "/c", "rw": false, "propagation": "rshared"}]}})"},
        {"the default", {.mounts = bind("false", "rprivate")},
         "services:\n  svc:\n    image: app:1\n    volumes:\n    - /h:/c:ro\n",
         R"({"svc": {"image": "app:1", "volumes": [
             {"type": "bind", "source": "/h", "destination": "/c", "rw": false}]}})"},
        {"volumes have none to keep",
         {.mounts = R"([{"Type":"volume","Name":"v","Source":"/x","Destination":"/d","RW":true,"Propagation":"rslave"}])"},
         "services:\n  svc:\n    image: app:1\n    volumes:\n    - v:/d\nvolumes:\n  v:\n    external: true\n",
         R"({"svc": {"image": "app:1", "volumes": [
             {"type": "volume", "name": "v", "destination": "/d", "rw": true}]}})"},
    };
    expectFiles(cases);
}

// docker lists mounts in a different order on each inspect; the file must
// not follow it.
TEST_F(RecreationTest, VolumesComeInTheByteOrderOfTheirDestinations) {
    // The third destination uses JSON escapes for its accented letters, so the program has to
    // decode them before it can sort or write the path.
    const std::string mounts[] = {
        R"({"Type":"bind","Source":"/s1","Destination":"/data/sub","RW":true})",
        R"({"Type":"volume","Name":"v","Source":"/x","Destination":"/data","RW":true})",
        R"({"Type":"bind","Source":"/s2","Destination":"/\u00e9t\u00e9","RW":true})",
        R"({"Type":"bind","Source":"/s3","Destination":"/Zeta","RW":false})",
        R"({"Type":"bind","Source":"/s4","Destination":"/etc","RW":true})",
    };
    // The order follows the first differing byte: Z is 0x5A, d is 0x64, e is 0x65 and the accented
    // letter starts with 0xC3. /data comes before /data/sub because it is a prefix of it. In the
    // C++ literal a hex escape runs on through any hex digit, and the t or backslash after each
    // one ends it here; a letter from a to f in that place would be swallowed.
    const std::string file =
        "services:\n  svc:\n    image: app:1\n    volumes:\n"
        "    - /s3:/Zeta:ro\n    - v:/data\n    - /s1:/data/sub\n    - /s4:/etc\n    - /s2:/\xC3\xA9t\xC3\xA9\n"
        "volumes:\n  v:\n    external: true\n";
    // One expectation serves every order, since the same mounts are reported each time.
    const std::string expectation = R"({"svc": {"image": "app:1", "volumes": [
        {"type": "bind", "source": "/s1", "destination": "/data/sub", "rw": true},
        {"type": "volume", "name": "v", "destination": "/data", "rw": true},
        {"type": "bind", "source": "/s2", "destination": "/\u00e9t\u00e9", "rw": true},
        {"type": "bind", "source": "/s3", "destination": "/Zeta", "rw": false},
        {"type": "bind", "source": "/s4", "destination": "/etc", "rw": true}]}})";
    // Each row is a permutation of the indexes into mounts: as declared, reversed and mixed. No
    // row is already in the expected order, which would be 3, 1, 0, 4, 2, so a program that merely
    // kept docker's order would fail on all of them.
    const int orders[][5] = {{0, 1, 2, 3, 4}, {4, 3, 2, 1, 0}, {2, 0, 4, 1, 3}};
    std::vector<Case> cases;
    for (const auto& order : orders) {
        std::string list;
        // The first mount gets the opening bracket and each later one a comma; the closing bracket
        // is added below, once the list is complete.
        for (int index : order) list += (list.empty() ? "[" : ",") + mounts[index];
        cases.push_back({"one order", {.mounts = list + "]"}, file, expectation});
    }
    expectFiles(cases);
}

// Names that compose or docker adds by itself are left out: the service name svc and the container
// ID c1. What remains was asked for by the user and has to be written, or other containers could
// no longer reach the service by it.
TEST_F(RecreationTest, ServicesKeepTheAliasesComposeGaveThem) {
    // From svc, db and c1 the first case keeps db; c1ff shows that DNSNames is not used as a
    // source. In the second, the repeated db is written once and pg$1 becomes pg$$1. Since one
    // network there has aliases, the networks are written as a mapping and front needs an empty
    // value, {}; bridge is left out of the file. In the third no alias remains, so the short list
    // form is used.
    const Case cases[] = {
        {"the service name",
         {.networks = R"({"app_default":{"IPAMConfig":null,"Aliases":["svc","db","c1"],"DNSNames":["svc","db","c1ff"]}})"},
         "networks:\n  app_default:\n    external: true\n"
         "services:\n  svc:\n    image: app:1\n    networks:\n      app_default:\n        aliases:\n        - db\n",
         R"({"svc": {"image": "app:1", "networks": ["app_default"], "aliases": {"app_default": ["db"]}}})"},
        {"a network without aliases beside one with",
         {.networks = R"({"back":{"Aliases":["db","db","pg$1"]},"bridge":{"Aliases":["x"]},"front":{"Aliases":null}})"},
         "networks:\n  back:\n    external: true\n  front:\n    external: true\n"
         "services:\n  svc:\n    image: app:1\n    networks:\n      back:\n        aliases:\n        - db\n"
         "        - pg$$1\n      front: {}\n",
         R"({"svc": {"image": "app:1", "networks": ["back", "bridge", "front"],
                     "aliases": {"back": ["db", "pg$1"]}}})"},
        {"only its own name and ID", {.networks = R"({"app_default":{"Aliases":["svc","c1"]}})"},
         "networks:\n  app_default:\n    external: true\n"
         "services:\n  svc:\n    image: app:1\n    networks:\n    - app_default\n",
         R"({"svc": {"image": "app:1", "networks": ["app_default"]}})"},
    };
    expectFiles(cases);
}

// A sidecar started with --network container:X shares X's network stack.
TEST_F(RecreationTest, ASharedNetworkStackNamesTheServiceOrContainerItJoins) {
    // Each ID has the 64 characters of a full docker ID. The first two begin with the short IDs a1
    // and b1 used in the listing.
    const std::string vpnId = "b1" + std::string(62, 'b');
    const std::string looseId = "a1" + std::string(62, 'a');
    // No listed container has an ID starting with d1, so this one cannot be resolved to a name.
    const std::string unknownId = "d1" + std::string(62, 'd');
    struct ModeCase {
        std::string networkMode;
        std::string written;
    };
    // A container of the exported stack is named as a service, so the link survives its recreation
    // under a new ID. One outside the stack has no service in the file and is named by its
    // container name. An ID that matches nothing is kept as it is.
    const ModeCase cases[] = {
        {"container:" + vpnId, "service:app-vpn-1"},
        {"container:" + looseId, "container:vpn-box"},
        {"container:" + unknownId, "container:" + unknownId},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.written);
        // a1 has no stack field, so vpn-box is listed and can be joined but is not exported. The
        // two others become services under their container names.
        sandbox.givePs("a1 vpn-box vpn:1\nb1 app-vpn-1 vpn:1 app\nc1 app-side-1 busybox app\n");
        // The network mode holds a full ID while the listing has short ones, so these replies are
        // needed to link the two. c1 gets none, as no case joins its stack.
        sandbox.giveFullId("a1", looseId);
        sandbox.giveFullId("b1", vpnId);
        sandbox.giveInspect("a1", Inspection{}.text());
        sandbox.giveInspect("b1", Inspection{.networks = R"({"app_default":{}})", .networkMode = R"("app_default")"}.text());
        // docker reports no networks of its own for such a container.
        sandbox.giveInspect("c1", Inspection{.networkMode = "\"" + c.networkMode + "\""}.text());
        // The joining service has network_mode and no networks key; compose rejects a service that
        // has both.
        EXPECT_EQ(exportToFile("app"),
                  "networks:\n  app_default:\n    external: true\n"
                  "services:\n"
                  "  app-side-1:\n    image: busybox\n    network_mode: " + c.written + "\n"
                  "  app-vpn-1:\n    image: vpn:1\n    networks:\n    - app_default\n");
        expectComposeReadsBack(outFile(), R"({"app-side-1": {"image": "busybox", "network_mode": ")" + c.written +
                                              R"("}, "app-vpn-1": {"image": "vpn:1", "networks": ["app_default"]}})");
    }
}

// docker's shorter output, without the last four pieces, reads as it always
// did: the same file as an output whose new pieces are all empty.
TEST_F(RecreationTest, TheShorterOutputGivesTheSameFileAsBefore) {
    struct ShortCase {
        std::string shortOutput;
        std::string file;
    };
    // Each output ends with the policy. A bare no is read as false by YAML 1.1 parsers, so the
    // quotes around it must be in the file. The last output ends with a space because its policy
    // is empty; with the later pieces added, that gives two spaces before the 0, just as
    // Inspection writes it.
    const ShortCase cases[] = {
        {R"(["TZ=UTC"] {"app_default":{"Aliases":["svc"]}} [] {"80/tcp":[{"HostIp":"","HostPort":"8080"}]} always)",
         "networks:\n  app_default:\n    external: true\n"
         "services:\n  svc:\n    environment:\n    - TZ=UTC\n    image: app:1\n    networks:\n    - app_default\n"
         "    ports:\n    - 8080:80\n    restart: always\n"},
        {R"([] {} [{"Type":"volume","Name":"v","Source":"/x","Destination":"/d","RW":false}] {} on-failure)",
         "services:\n  svc:\n    image: app:1\n    restart: on-failure\n    volumes:\n    - v:/d:ro\n"
         "volumes:\n  v:\n    external: true\n"},
        {R"([] {"host":{}} [] {} "no")", "services:\n  svc:\n    image: app:1\n    network_mode: host\n    restart: \"no\"\n"},
        {"[] {} [] {} ", "services:\n  svc:\n    image: app:1\n"},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.shortOutput);
        sandbox.givePs("c1 svc app:1 app\n");
        // Runs the short output and then the same with a zero count, no tmpfs, the default network
        // mode and the listed image. None of these may change the file, so both are compared with
        // the same text.
        for (const std::string& output : {c.shortOutput + "\n", c.shortOutput + R"( 0 null "default" "app:1")" "\n"}) {
            sandbox.giveInspect("c1", output);
            EXPECT_EQ(exportToFile("app"), c.file);
        }
    }
}

TEST(RecreationErrorTest, ALaterPieceThatIsNotJSONIsNamedAndItsContainerLeftOut) {
    struct ErrorCase {
        Inspection inspection;
        std::string piece;
    };
    // Each case breaks one piece and leaves the others valid: the tmpfs object lacks a value after
    // the colon, the network mode has no quotes, and the image lacks its closing quote. The second
    // member is the name that the warning must give to the piece.
    const ErrorCase cases[] = {
        {{.tmpfs = R"({"/run":})"}, "tmpfs"},
        {{.networkMode = "default"}, "network mode"},
        {{.image = R"("app:1)"}, "image"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.piece);
        // A new sandbox for each case makes sure that out.yml comes from this run and not from the
        // one before.
        Sandbox sandbox;
        sandbox.givePs("c1 svc app:1 app\nc2 other app:1 app\n");
        sandbox.giveInspect("c1", c.inspection.text());
        // c2 is intact, so the stack still has something to export once c1 is dropped.
        sandbox.giveInspect("c2", Inspection{}.text());
        ProcessResult result = sandbox.run({"-s", "app", "-o", "out.yml"});
        EXPECT_EQ(result.exitStatus, 0);
        std::string warning = withoutTimestamps(result.err);
        std::string start = "TIME Warning: Error inspecting container c1: unreadable docker inspect output: " + c.piece + ": ";
        // Only the start is compared, because the rest is the detail of the parse error, whose
        // wording is not fixed here.
        EXPECT_TRUE(warning.starts_with(start)) << warning;
        // One line feed in all means one warning, and also that the detail after the prefix does
        // not break the line.
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
        // The run ends with status 0 and writes the file without svc, so the warning is the only
        // sign of the missing container.
        EXPECT_EQ(readFile(sandbox.work() / "out.yml"), "services:\n  other:\n    image: app:1\n");
    }
}

}  // namespace
}  // namespace e2e
