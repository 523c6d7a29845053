/*
 * Gives the program scripted docker answers and compares the exported YAML with the exact text
 * expected. An inspection line holds, in order, the environment, networks, mounts, port bindings
 * and restart policy. After the text comparison, docker-compose loads the same file through
 * expectComposeReadsBack, whose expectation describes the container and not the YAML, so text that
 * looks right but reads differently is caught. The listing and the inspections have to be set
 * before the run. When docker-compose is absent the helper's skip returns only from the helper, so
 * loops still compare the text of their later rows.
 */
#include <gtest/gtest.h>

#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"
#include "fixture_file.h"
#include "inspection_fixtures.h"

namespace e2e {
namespace {

TEST_F(ExportTest, OneServiceWithEnvironmentNetworkAndRestart) {
    sandbox.givePs("c1 shop-web-1 nginx:1.25 shop\n");
    sandbox.giveInspect("c1", test_support::shopInspection);
    ProcessResult result = sandbox.run({"-s", "shop", "-o", "shop.yml"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, successLine("shop", "shop.yml"));
    // The name given with `-o` replaces the default file and is not written in addition to it.
    EXPECT_FALSE(fs::exists(sandbox.work() / "docker-compose.yml"));
    fs::path file = sandbox.work() / "shop.yml";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(readFile(file), test_support::readFixture("shop_compose.yml"));
    expectComposeReadsBack(file, R"({"shop-web-1": {"image": "nginx:1.25", "environment": ["TZ=UTC"],
                                     "networks": ["shop_default"], "restart": "always"}})");
}

TEST_F(ExportTest, ServicesComeInNameOrderWithTheirKeysInFixedOrder) {
    // web is listed before db, so the expected order shows sorting by service name. Inside a
    // service the keys are in alphabetical order too, but the environment entries keep the
    // container's order, TZ before MODE.
    sandbox.givePs("w1 web nginx:1.25 shop\nd1 db postgres:16 shop\n");
    // An empty host address is left out and tcp is not spelled out, so this binding becomes
    // 8080:80.
    sandbox.giveInspect("w1", R"(["TZ=UTC","MODE=prod"] {} [] {"80/tcp":[{"HostIp":"","HostPort":"8080"}]} always)"
                              "\n");
    sandbox.giveInspect("d1", R"([] {} [{"Type":"tmpfs","Source":"","Destination":"/var/lib/postgresql/data",)"
                              R"("Mode":"","RW":true,"Propagation":""}] {} unless-stopped)" "\n");
    // A tmpfs mount is written as tmpfs, so this is not the writer's two-service fixture.
    EXPECT_EQ(exportToFile("shop"),
              "services:\n"
              "  db:\n"
              "    image: postgres:16\n"
              "    restart: unless-stopped\n"
              "    tmpfs:\n"
              "    - /var/lib/postgresql/data\n"
              "  web:\n"
              "    environment:\n"
              "    - TZ=UTC\n"
              "    - MODE=prod\n"
              "    image: nginx:1.25\n"
              "    ports:\n"
              "    - 8080:80\n"
              "    restart: always\n");
    // The expectation follows docker's mount list, so the tmpfs stands under volumes here although
    // the file has it under its own tmpfs key.
    expectComposeReadsBack(outFile(), R"({
        "db": {"image": "postgres:16", "restart": "unless-stopped",
               "volumes": [{"type": "tmpfs", "destination": "/var/lib/postgresql/data"}]},
        "web": {"image": "nginx:1.25", "environment": ["TZ=UTC", "MODE=prod"],
                "ports": [{"port": "80/tcp", "host_port": "8080"}], "restart": "always"}})");
}

TEST_F(ExportTest, ContainerWithNothingButAnImage) {
    // Empty collections, a null for each field, a single null and no output at all must give the
    // same file. A section with nothing in it is left out and not written as an empty list, and an
    // empty restart policy adds no key.
    for (const char* inspection : {"[] {} [] {} \n", "null null null null \n", "null\n", ""}) {
        SCOPED_TRACE(inspection);
        sandbox.givePs("c1 solo busybox:1.36 solo\n");
        sandbox.giveInspect("c1", inspection);
        EXPECT_EQ(exportToFile("solo"), "services:\n  solo:\n    image: busybox:1.36\n");
        expectComposeReadsBack(outFile(), R"({"solo": {"image": "busybox:1.36"}})");
    }
}

TEST_F(ExportTest, LaterContainerOfTheSameNameReplacesTheEarlierWhole) {
    // Both containers are named web, and the second replaces the first without any merging. The
    // environment, port and restart policy of c1 disappear, and old_net and old_data must not be
    // declared at the top level either, since no remaining service uses them.
    sandbox.givePs("c1 web nginx:1 app\nc2 web nginx:2 app\n");
    sandbox.giveInspect("c1", R"(["OLD=1"] {"old_net":{}} [{"Type":"volume","Name":"old_data","Source":"/x",)"
                              R"("Destination":"/d","RW":true}] {"80/tcp":[{"HostIp":"","HostPort":"80"}]} always)"
                              "\n");
    sandbox.giveInspect("c2", R"([] {"app_default":{}} [] {} )" "\n");
    EXPECT_EQ(exportToFile("app"),
              "networks:\n"
              "  app_default:\n"
              "    external: true\n"
              "services:\n"
              "  web:\n"
              "    image: nginx:2\n"
              "    networks:\n"
              "    - app_default\n");
    expectComposeReadsBack(outFile(), R"({"web": {"image": "nginx:2", "networks": ["app_default"]}})");
}

TEST_F(ExportTest, ValuesThatWouldReadAsOtherThanTextAreQuoted) {
    sandbox.givePs("c1 svc registry:5000/app:1 app\n");
    // A colon followed by a blank would turn the entry into a mapping. An unquoted 22:22 can be
    // read by YAML 1.1 as a base-60 number, 22 * 60 + 22 = 1342, while 8080:80 cannot, because 80
    // is not a base-60 digit. A bare 8080 would be a number and a bare no would be false. Compose
    // substitutes variables after a dollar sign, so each one is doubled. The empty host port
    // leaves just the container port.
    sandbox.giveInspect("c1", R"(["MSG=hello: world","EMPTY=","PASS=$2y$10$abc"] {} [] )"
                              R"({"22/tcp":[{"HostIp":"","HostPort":"22"}],"8080/tcp":[{"HostIp":"","HostPort":""}]} no)"
                              "\n");
    EXPECT_EQ(exportToFile("app"),
              "services:\n"
              "  svc:\n"
              "    environment:\n"
              "    - 'MSG=hello: world'\n"
              "    - EMPTY=\n"
              "    - PASS=$$2y$$10$$abc\n"
              "    image: registry:5000/app:1\n"
              "    ports:\n"
              "    - \"22:22\"\n"
              "    - \"8080\"\n"
              "    restart: \"no\"\n");
    // The password has single dollar signs here because compose turns each doubled one back into
    // one.
    expectComposeReadsBack(outFile(), R"({"svc": {"image": "registry:5000/app:1",
        "environment": ["MSG=hello: world", "EMPTY=", "PASS=$2y$10$abc"],
        "ports": [{"port": "22/tcp", "host_port": "22"}, {"port": "8080/tcp"}], "restart": "no"}})");
}

TEST_F(ExportTest, EnvironmentEntriesAreDecodedAndMayHoldBlanksAndCommas) {
    sandbox.givePs("c1 api node:20 app\n");
    sandbox.giveInspect("c1", R"(["A=\u003cb\u003e","X=a,b","JAVA_OPTS=-Xmx1g -Xms1g","Q=say \"hi\""] )"
                              R"({"app_default":{"IPAMConfig":null,"Aliases":["api"]}} [] {} on-failure)" "\n");
    EXPECT_EQ(exportToFile("app"),
              "networks:\n"
              "  app_default:\n"
              "    external: true\n"
              "services:\n"
              "  api:\n"
              "    environment:\n"
              "    - A=<b>\n"
              "    - X=a,b\n"
              "    - JAVA_OPTS=-Xmx1g -Xms1g\n"
              "    - Q=say \"hi\"\n"
              "    image: node:20\n"
              "    networks:\n"
              "    - app_default\n"
              "    restart: on-failure\n");
    expectComposeReadsBack(outFile(), R"({"api": {"image": "node:20",
        "environment": ["A=<b>", "X=a,b", "JAVA_OPTS=-Xmx1g -Xms1g", "Q=say \"hi\""],
        "networks": ["app_default"], "restart": "on-failure"}})");
}

TEST_F(ExportTest, NetworksBecomeANetworkModeOrDeclaredExternalNetworks) {
    struct Case {
        const char* networks;
        std::string file;
        const char* expectation;
    };
    // A lone host, none or bridge becomes network_mode and needs no declaration. Compose does not
    // accept network_mode and networks in one service, so when bridge comes together with app_net
    // it is dropped and app_net is kept. The expectation still names both, because it states what
    // the container had.
    const Case cases[] = {
        {R"({"host":{}})", "services:\n  h:\n    image: nginx\n    network_mode: host\n",
         R"({"h": {"image": "nginx", "networks": ["host"]}})"},
        {R"({"none":{}})", "services:\n  h:\n    image: nginx\n    network_mode: none\n",
         R"({"h": {"image": "nginx", "networks": ["none"]}})"},
        {R"({"bridge":{}})", "services:\n  h:\n    image: nginx\n    network_mode: bridge\n",
         R"({"h": {"image": "nginx", "networks": ["bridge"]}})"},
        {R"({"bridge":{},"app_net":{}})",
         "networks:\n  app_net:\n    external: true\n"
         "services:\n  h:\n    image: nginx\n    networks:\n    - app_net\n",
         R"({"h": {"image": "nginx", "networks": ["bridge", "app_net"]}})"},
        // The service keeps docker's order; the declarations are sorted.
        {R"({"zeta":{},"alpha":{}})",
         "networks:\n  alpha:\n    external: true\n  zeta:\n    external: true\n"
         "services:\n  h:\n    image: nginx\n    networks:\n    - zeta\n    - alpha\n",
         R"({"h": {"image": "nginx", "networks": ["zeta", "alpha"]}})"},
    };
    // The rows share one sandbox and one out.yml, so a later export also has to overwrite the file
    // of the row before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.networks);
        sandbox.givePs("c1 h nginx app\n");
        sandbox.giveInspect("c1", "[] " + std::string(c.networks) + " [] {} \n");
        EXPECT_EQ(exportToFile("app"), c.file);
        expectComposeReadsBack(outFile(), c.expectation);
    }
}

TEST_F(ExportTest, MountsKeepTheirSourcesAndNamedVolumesAreDeclaredOnce) {
    sandbox.givePs("c1 web nginx shop\nc2 worker busybox shop\n");
    // Read-only is decided by RW and not by Mode: shop_cache has an empty Mode but RW false and
    // gets :ro, while the z of shop_data is not written. A named volume is written by its name and
    // not by its directory under /var/lib/docker, and a bind mount by its source path. The blank
    // in /srv/www data needs no quoting.
    sandbox.giveInspect(
        "c1",
        "[] {} ["
        R"({"Type":"bind","Source":"/srv/www data","Destination":"/usr/share/nginx/html","Mode":"","RW":true,"Propagation":"rprivate"},)"
        R"({"Type":"bind","Source":"/etc/app$1.conf","Destination":"/etc/app.conf","Mode":"ro","RW":false,"Propagation":"rprivate"},)"
        R"({"Type":"volume","Name":"shop_data","Source":"/var/lib/docker/volumes/shop_data/_data","Destination":"/data","Driver":"local","Mode":"z","RW":true,"Propagation":""},)"
        R"({"Type":"volume","Name":"shop_cache","Source":"/var/lib/docker/volumes/shop_cache/_data","Destination":"/cache","Driver":"local","Mode":"","RW":false,"Propagation":""},)"
        R"({"Type":"tmpfs","Source":"","Destination":"/run","Mode":"","RW":true,"Propagation":""})"
        "] {} \n");
    // The second container mounts shop_data as well, so the name must appear in both services but
    // just once in the declarations.
    sandbox.giveInspect(
        "c2",
        R"([] {} [{"Type":"volume","Name":"shop_data","Source":"/var/lib/docker/volumes/shop_data/_data","Destination":"/data","Driver":"local","Mode":"z","RW":true,"Propagation":""}] {} )"
        "\n");
    // The expected volumes of web run by destination, /cache, /data, /etc/app.conf,
    // /usr/share/nginx/html, although docker lists them in another order. Marking the named
    // volumes external makes compose use the existing ones instead of creating new ones under a
    // project prefix.
    EXPECT_EQ(exportToFile("shop"),
              "services:\n"
              "  web:\n"
              "    image: nginx\n"
              "    tmpfs:\n"
              "    - /run\n"
              "    volumes:\n"
              "    - shop_cache:/cache:ro\n"
              "    - shop_data:/data\n"
              "    - /etc/app$$1.conf:/etc/app.conf:ro\n"
              "    - /srv/www data:/usr/share/nginx/html\n"
              "  worker:\n"
              "    image: busybox\n"
              "    volumes:\n"
              "    - shop_data:/data\n"
              "volumes:\n"
              "  shop_cache:\n"
              "    external: true\n"
              "  shop_data:\n"
              "    external: true\n");
    expectComposeReadsBack(outFile(), R"({
        "web": {"image": "nginx", "volumes": [
            {"type": "bind", "source": "/srv/www data", "destination": "/usr/share/nginx/html", "rw": true},
            {"type": "bind", "source": "/etc/app$1.conf", "destination": "/etc/app.conf", "rw": false},
            {"type": "volume", "name": "shop_data", "destination": "/data", "rw": true},
            {"type": "volume", "name": "shop_cache", "destination": "/cache", "rw": false},
            {"type": "tmpfs", "destination": "/run"}]},
        "worker": {"image": "busybox", "volumes": [
            {"type": "volume", "name": "shop_data", "destination": "/data", "rw": true}]}})");
}

TEST_F(ExportTest, PortBindingsKeepHostAddressesAndProtocols) {
    sandbox.givePs("c1 web nginx app\n");
    sandbox.giveInspect(
        "c1",
        "[] {} [] {"
        R"("80/tcp":[{"HostIp":"::1","HostPort":"8080"},{"HostIp":"127.0.0.1","HostPort":""},{"HostIp":"","HostPort":"8081"}],)"
        R"("53/udp":[{"HostIp":"","HostPort":"5353"}],"443/tcp":null,"8443/tcp":[],)"
        R"("9090/tcp":[{"HostIp":"","HostPort":""}],"5000/tcp":[{"HostIp":"::","HostPort":""}])"
        "} \n");
    // The bracketed entries are quoted because a leading [ would start a YAML list, and 9090
    // because it would read as a number.
    EXPECT_EQ(exportToFile("app"),
              "services:\n"
              "  web:\n"
              "    image: nginx\n"
              "    ports:\n"
              "    - '[::1]:8080:80'\n"
              "    - 127.0.0.1::80\n"
              "    - 8081:80\n"
              "    - 5353:53/udp\n"
              "    - \"9090\"\n"
              "    - '[::]::5000'\n");
    expectComposeReadsBack(outFile(), R"({"web": {"image": "nginx", "ports": [
        {"port": "80/tcp", "host_ip": "::1", "host_port": "8080"},
        {"port": "80/tcp", "host_ip": "127.0.0.1"},
        {"port": "80/tcp", "host_port": "8081"},
        {"port": "53/udp", "host_port": "5353"},
        {"port": "9090/tcp"},
        {"port": "5000/tcp", "host_ip": "::"}]}})");
}

TEST_F(ExportTest, OnlyTheChosenStackIsWrittenAndOnlyItsNamesCount) {
    // The dotted name belongs to another stack and does not make this one a Swarm stack.
    sandbox.givePs("c1 a-web nginx a\nc2 b_web.1.x nginx b b\nc3 a-db postgres a\n");
    // All three containers can be inspected, so the absence of b_web.1.x from the file comes from
    // choosing stack a and not from a failed inspection.
    for (const char* id : {"c1", "c2", "c3"}) sandbox.giveInspect(id, "[] {} [] {} \n");
    EXPECT_EQ(exportToFile("a"),
              "services:\n"
              "  a-db:\n"
              "    image: postgres\n"
              "  a-web:\n"
              "    image: nginx\n");
    expectComposeReadsBack(outFile(), R"({"a-db": {"image": "postgres"}, "a-web": {"image": "nginx"}})");
}

TEST_F(ExportTest, ContainerThatFailsInspectionIsLeftOut) {
    sandbox.givePs("c1 web nginx app\nc2 db postgres app\n");
    sandbox.giveInspect("c1", "[] {} [] {} always\n");
    // The last argument makes this inspection exit with status 1 although its output is well
    // formed, so the exit status alone must rule the container out.
    sandbox.giveInspect("c2", "[] {} [] {} always\n", 1);
    // The warning goes to the error stream, which exportToFile expects to be empty, so the run is
    // made and checked here. One failed container does not fail the export: the exit status stays
    // 0 and the success line is still printed.
    ProcessResult result = sandbox.run({"-s", "app", "-o", "out.yml"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(withoutTimestamps(result.err), "TIME Warning: Error inspecting container c2: exit status 1\n");
    EXPECT_EQ(result.out, successLine("app", "out.yml"));
    EXPECT_EQ(readFile(outFile()), "services:\n  web:\n    image: nginx\n    restart: always\n");
    expectComposeReadsBack(outFile(), R"({"web": {"image": "nginx", "restart": "always"}})");
}

TEST_F(ExportTest, OutputPathIsTakenAsGiven) {
    sandbox.givePs("c1 web nginx app\n");
    sandbox.giveInspect("c1", "[] {} [] {} \n");
    const std::string expected = "services:\n  web:\n    image: nginx\n";
    fs::create_directory(sandbox.work() / "sub");
    const std::string absolute = (sandbox.work() / "abs.yml").string();

    struct Case {
        std::vector<std::string> args;
        std::string shown;
        fs::path written;
    };
    // The rows cover no `-o` at all, a repeated `-o` where the last one wins, `-o` placed before
    // `-s`, and an absolute path. The success line shows the path as it was typed, while a
    // relative one is resolved against the working directory.
    const Case cases[] = {
        {{"-s", "app"}, "docker-compose.yml", sandbox.work() / "docker-compose.yml"},
        {{"-s", "app", "-o", "x.yml", "-o", "y.yml"}, "y.yml", sandbox.work() / "y.yml"},
        {{"-o", "sub/out.yml", "-s", "app"}, "sub/out.yml", sandbox.work() / "sub" / "out.yml"},
        {{"-s", "app", "-o", absolute}, absolute, absolute},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ProcessResult result = sandbox.run(c.args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, successLine("app", c.shown));
        // Stops the test here if the file is missing, before readFile is asked for it.
        ASSERT_TRUE(fs::exists(c.written));
        EXPECT_EQ(readFile(c.written), expected);
        expectComposeReadsBack(c.written, R"({"web": {"image": "nginx"}})");
        // Removing the file keeps a later row from passing its existence check on a leftover.
        fs::remove(c.written);
    }
    // The overridden first `-o` must not have created a file, not even an empty one.
    EXPECT_FALSE(fs::exists(sandbox.work() / "x.yml"));
}

}  // namespace
}  // namespace e2e
