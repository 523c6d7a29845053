/*
 * Sets a container's Config against the defaults of its image and checks that only what differs
 * reaches the compose service. The table tests start from wholeContainer, let a callback change
 * both configs and compare the service's own keys as YAML text. The remaining tests export whole
 * documents, for cases where ports, dependencies or the container's name matter as well. Defaults
 * are found by image ID, and passing none at all means that they are unknown, which is a different
 * case from an empty config.
 */
#include <gtest/gtest.h>

#include <functional>

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {
namespace {

constexpr const char* imageId = "sha256:1a2b";

// A container of the image `app` read with the whole-container pieces,
// keeping every default of its image and the engine.
docker::Container wholeContainer(std::string name) {
    docker::Container container;
    container.ID = "0123456789ab";
    container.Name = std::move(name);
    container.Image = "app";
    container.Inspected.ImageId = imageId;
    container.Inspected.Config = docker::ContainerConfig{};
    // Equal to the ID, so it is read as the engine's choice and writes no key. A case that sets
    // another host name gets a hostname key.
    container.Inspected.Config->Hostname = "0123456789ab";
    // Left at its initial values, which write no keys: the rows that expect "{}" rely on that.
    container.Inspected.Host = docker::HostConfig{};
    return container;
}

std::string exported(const std::vector<docker::Container>& containers, const docker::ImageDefaults& defaults) {
    return yaml::writeDocument(buildComposeDocument(containers, defaults).document);
}

// The keys of service `name` other than image and container_name, written
// as a document of their own ("{}" for none).
std::string ownKeys(const std::vector<docker::Container>& containers, const docker::ImageDefaults& defaults,
                    const std::string& name = "web") {
    yaml::Node document = buildComposeDocument(containers, defaults).document;
    const yaml::Node* service = document.find("services")->find(name);
    EXPECT_NE(service, nullptr) << name;
    // EXPECT_NE reports a failure but does not leave the function, so the null pointer has to be
    // caught here. The ASSERT macros cannot do it, because they need a function that returns void.
    if (service == nullptr) return {};
    // Checked separately because the loop below leaves this key out, and its loss would otherwise
    // not show in the table tests.
    EXPECT_NE(service->find("container_name"), nullptr) << name;
    yaml::Node keys = yaml::Node::mapping();
    for (const auto& [key, value] : service->pairs()) {
        if (key != "image" && key != "container_name") keys.set(key, value);
    }
    return yaml::writeDocument(keys);
}

struct ConfigCase {
    const char* description;
    // The container's config comes first and the image's second. Both have the same type, so the
    // compiler will not notice if they are swapped.
    std::function<void(docker::ContainerConfig& container, docker::ContainerConfig& image)> set;
    std::string keys;  // the service's own keys, as ownKeys writes them
};

void expectCases(const std::vector<ConfigCase>& cases) {
    for (const ConfigCase& c : cases) {
        SCOPED_TRACE(c.description);
        // The name has to be web, since ownKeys looks for that service when no name is given. A
        // new container and an empty image config are made for each row.
        docker::Container web = wholeContainer("web");
        docker::ContainerConfig image;
        c.set(*web.Inspected.Config, image);
        EXPECT_EQ(ownKeys({web}, {{imageId, image}}), c.keys);
    }
}

// An entry point that the container cleared is written as an empty list, because leaving the key
// out would bring the image's back. A container without a command where the image has one writes
// nothing.
TEST(ConfigKeys, CommandAndEntryPointBeyondTheImage) {
    using docker::ContainerConfig;
    expectCases({
        {"the image's own", [](ContainerConfig& c, ContainerConfig& i) {
             c.Cmd = i.Cmd = {"serve"};
             c.Entrypoint = i.Entrypoint = {"/entry"};
         }, "{}\n"},
        {"a command of its own", [](ContainerConfig& c, ContainerConfig& i) {
             // The whole command is written and not only the added arguments, because compose's
             // command replaces the image's.
             c.Cmd = {"postgres", "-c", "max_connections=200"};
             i.Cmd = {"postgres"};
         }, "command:\n- postgres\n- -c\n- max_connections=200\n"},
        {"an image without a command", [](ContainerConfig& c, ContainerConfig&) { c.Cmd = {"run-job", "$HOME"}; },
         "command:\n- run-job\n- $$HOME\n"},
        // The engine inherits the image's command only while the entry point
        // is the image's.
        {"an entry point of its own keeps the image's command", [](ContainerConfig& c, ContainerConfig& i) {
             // The command equals the image's and would normally be left out. It is written here
             // because a new entry point makes the engine drop the image's command, and --queue
             // orders would be lost.
             c.Entrypoint = {"/worker"};
             i.Entrypoint = {"/entry"};
             c.Cmd = i.Cmd = {"--queue", "orders"};
         }, "command:\n- --queue\n- orders\nentrypoint:\n- /worker\n"},
        {"an entry point cleared", [](ContainerConfig&, ContainerConfig& i) { i.Entrypoint = {"/entry"}; },
         "entrypoint: []\n"},
        {"no command where the image has one", [](ContainerConfig&, ContainerConfig& i) { i.Cmd = {"serve"}; }, "{}\n"},
    });
}

// The stop timeout is in seconds and becomes a compose duration, so 90 gives 1m30s. Zero is a real
// setting and gives 0s, unlike no timeout at all, while -1 writes no key.
TEST(ConfigKeys, TextsAndFlagsBeyondTheImage) {
    using docker::ContainerConfig;
    expectCases({
        {"user, folder and stop signal of the image", [](ContainerConfig& c, ContainerConfig& i) {
             c.User = i.User = "app";
             c.WorkingDir = i.WorkingDir = "/srv";
             c.StopSignal = i.StopSignal = "SIGQUIT";
         }, "{}\n"},
        {"user, folder and stop signal of its own", [](ContainerConfig& c, ContainerConfig& i) {
             // The user differs from the image's, and the image names no folder or stop signal, so
             // all three values are the container's own.
             c.User = "1000:1000";
             i.User = "app";
             c.WorkingDir = "/data";
             c.StopSignal = "SIGINT";
         }, "stop_signal: SIGINT\nuser: 1000:1000\nworking_dir: /data\n"},
        {"stop timeouts", [](ContainerConfig& c, ContainerConfig&) { c.StopTimeout = 90; },
         "stop_grace_period: 1m30s\n"},
        {"no stop timeout", [](ContainerConfig& c, ContainerConfig&) { c.StopTimeout = 0; },
         "stop_grace_period: 0s\n"},
        {"a wait without end has no compose form", [](ContainerConfig& c, ContainerConfig&) { c.StopTimeout = -1; },
         "{}\n"},
        {"terminal and input", [](ContainerConfig& c, ContainerConfig&) { c.Tty = c.OpenStdin = true; },
         "stdin_open: true\ntty: true\n"},
        {"domain and MAC address", [](ContainerConfig& c, ContainerConfig&) {
             c.Domainname = "example.test";
             c.MacAddress = "02:42:ac:11:00:02";
         }, "domainname: example.test\nmac_address: 02:42:ac:11:00:02\n"},
        {"a hostname of its own", [](ContainerConfig& c, ContainerConfig&) { c.Hostname = "db01"; },
         "hostname: db01\n"},
    });
}

TEST(ConfigKeys, HealthcheckBeyondTheImage) {
    using docker::ContainerConfig;
    expectCases({
        {"the image's", [](ContainerConfig& c, ContainerConfig& i) {
             // Equal in every part, so the whole check is left to the image. The comparison covers
             // the timings too, as the row with a new interval shows.
             c.Healthcheck = i.Healthcheck = {{"CMD", "true"}, 30'000'000'000, 0, 0, 0, 3};
         }, "{}\n"},
        {"switched off", [](ContainerConfig& c, ContainerConfig& i) {
             // NONE is docker's word for a check that was switched off. It becomes disable: true,
             // and leaving it out would turn the image's check on again.
             c.Healthcheck.Test = {"NONE"};
             i.Healthcheck.Test = {"CMD", "true"};
         }, "healthcheck:\n  disable: true\n"},
        {"every part", [](ContainerConfig& c, ContainerConfig&) {
             // The parts are the test, interval, timeout, start period, start interval and
             // retries, with times in nanoseconds: 1'500'000'000 gives 1s500ms and 250'000 gives
             // 250us. The values all differ, so two parts mixed up would show in the text.
             c.Healthcheck = {{"CMD-SHELL", "curl -f http://localhost/ || exit 1"},
                              90'000'000'000, 1'500'000'000, 3'600'000'000'000, 250'000, 5};
         },
         "healthcheck:\n  interval: 1m30s\n  retries: 5\n  start_interval: 250us\n"
         "  start_period: 1h\n  test:\n  - CMD-SHELL\n  - curl -f http://localhost/ || exit 1\n"
         "  timeout: 1s500ms\n"},
        {"a new interval on the image's test", [](ContainerConfig& c, ContainerConfig& i) {
             // Only the interval differs, 30 seconds against 10, yet the unchanged test is written
             // with it. Parts that are zero count as not set and write no key. The word true is
             // quoted, as YAML would otherwise read it as a boolean.
             i.Healthcheck = {{"CMD", "true"}, 30'000'000'000, 0, 0, 0, 0};
             c.Healthcheck = {{"CMD", "true"}, 10'000'000'000, 0, 0, 0, 0};
         }, "healthcheck:\n  interval: 10s\n  test:\n  - CMD\n  - \"true\"\n"},
        // --health-interval on an image without a check: no test to run,
        // and compose refuses an empty one.
        {"timings without a test", [](ContainerConfig& c, ContainerConfig&) {
             c.Healthcheck = {{}, 10'000'000'000, 0, 0, 0, 2};
         }, "healthcheck:\n  interval: 10s\n  retries: 2\n"},
    });
}

TEST(ConfigKeys, LabelsBeyondComposeAndTheImage) {
    using docker::ContainerConfig;
    expectCases({
        {"only compose's and the image's", [](ContainerConfig& c, ContainerConfig& i) {
             // Compose sets its own com.docker.compose labels again when it creates the container,
             // and maintainer matches the image, so nothing is left to write.
             c.Labels = {{"com.docker.compose.project", "shop"}, {"maintainer", "team"}};
             i.Labels = {{"maintainer", "team"}};
         }, "{}\n"},
        {"routes of a proxy, one image label changed", [](ContainerConfig& c, ContainerConfig& i) {
             // A label counts as the container's own if the image lacks it or holds another value,
             // as with maintainer. The output is sorted by key, and $5 becomes $$5 so that compose
             // does not expand it.
             c.Labels = {{"traefik.http.routers.web.rule", "Host(`shop.example`)"},
                         {"maintainer", "me"},
                         {"com.docker.compose.service", "web"},
                         {"price", "$5"}};
             i.Labels = {{"maintainer", "team"}};
         },
         "labels:\n  maintainer: me\n  price: $$5\n"
         "  traefik.http.routers.web.rule: Host(`shop.example`)\n"},
    });
}

TEST(ConfigKeys, ExposedPortsBeyondTheImageAndThePublished) {
    docker::Container web = wholeContainer("web");
    // 80/tcp comes from the image and 443/tcp is published below, which leaves 53/udp and
    // 9000/tcp. TCP is the default and loses its suffix, and the bare 9000 is then quoted to stay
    // a text.
    web.Inspected.Config->ExposedPorts = {"80/tcp", "443/tcp", "53/udp", "9000/tcp"};
    web.Inspected.Ports = {{"443/tcp", "", "8443"}};
    docker::ContainerConfig image;
    image.ExposedPorts = {"80/tcp"};
    EXPECT_EQ(exported({web}, {{imageId, image}}),
              "services:\n  web:\n    container_name: web\n    expose:\n    - 53/udp\n    - \"9000\"\n"
              "    image: app\n    ports:\n    - 8443:443\n");

    // In the order docker prints them (by key), published and image ports
    // among them.
    web.Inspected.Config->ExposedPorts = {"1000/tcp", "2000/tcp", "3000/tcp", "4000/udp", "5000/tcp"};
    // Port 5000 is published without a fixed host port. It is listed under ports as "5000" and so
    // not repeated under expose.
    web.Inspected.Ports = {{"2000/tcp", "", "2000"}, {"5000/tcp", "", ""}};
    // 9000/tcp is exposed by the image alone. The container does not hold it, so it has no effect
    // on the output.
    image.ExposedPorts = {"3000/tcp", "9000/tcp"};
    EXPECT_EQ(exported({web}, {{imageId, image}}),
              "services:\n  web:\n    container_name: web\n    expose:\n    - \"1000\"\n    - 4000/udp\n"
              "    image: app\n    ports:\n    - 2000:2000\n    - \"5000\"\n");
}

// The image's defaults are unknown when docker could not say: every value
// the container holds is then its own.
TEST(ConfigKeys, UnknownImageDefaultsWriteEverySetValue) {
    // The container has an image ID, but no defaults are passed for it, so the command and the
    // label have nothing to be compared with.
    docker::Container web = wholeContainer("web");
    web.Inspected.Config->Cmd = {"serve"};
    web.Inspected.Config->Labels = {{"maintainer", "team"}};
    EXPECT_EQ(exported({web}, {}),
              "services:\n  web:\n    command:\n    - serve\n    container_name: web\n    image: app\n"
              "    labels:\n      maintainer: team\n");
}

// The engine refuses a hostname beside a network or UTS namespace it does
// not own, and chooses the short ID itself.
TEST(ConfigKeys, HostnameOnlyWhereTheEngineTakesIt) {
    struct Case {
        const char* description;
        std::string hostname;
        std::string networkMode;
        std::string utsMode;
        bool written;
    };
    // Only the first row meets every condition. Each of the others breaks one: the name is the
    // container's ID, the network belongs to the host or to another container, or the UTS
    // namespace is the host's.
    const Case cases[] = {
        {"its own", "db01", "default", "", true},
        {"the short ID", "0123456789ab", "default", "", false},
        {"host network", "db01", "host", "", false},
        {"another container's network", "db01", "container:" + std::string(64, 'f'), "", false},
        {"host UTS namespace", "db01", "default", "host", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        docker::Container web = wholeContainer("web");
        web.Inspected.Config->Hostname = c.hostname;
        web.Inspected.NetworkMode = c.networkMode;
        web.Inspected.Host->UTSMode = c.utsMode;
        std::string file = exported({web}, {{imageId, {}}});
        // Searching the whole file is enough, because nothing else in this document contains that
        // text.
        EXPECT_EQ(file.find("hostname:") != std::string::npos, c.written) << file;
    }
}

// Newer compose keeps dependencies in a label; each names a compose service,
// which becomes the services of its containers in the file.
TEST(ConfigKeys, DependenciesFromNewerComposesLabel) {
    // The container's name differs from its compose service: shop-db-1 belongs to db. The names in
    // the label must therefore be translated before they can stand in the file.
    auto member = [](std::string name, std::string service) {
        docker::Container container = wholeContainer(std::move(name));
        container.Inspected.Config->Labels = {{"com.docker.compose.service", std::move(service)}};
        return container;
    };
    docker::Container web = member("shop-web-1", "web");
    // Entries are separated by commas and hold service, condition and restart flag. The false of
    // db writes no restart key, cache spreads to both of its containers, and gone has no container
    // and is dropped.
    web.Inspected.Config->Labels.emplace_back("com.docker.compose.depends_on",
                                              "db:service_healthy:false,cache:service_started:true,gone:x:true");
    // web has to stay first, because the loop below replaces stack[0] with a changed copy.
    std::vector<docker::Container> stack = {web, member("shop-db-1", "db"), member("shop-cache-1", "cache"),
                                            member("shop-cache-2", "cache")};
    std::string file = exported(stack, {{imageId, {}}});
    EXPECT_NE(file.find("  shop-web-1:\n    container_name: shop-web-1\n    depends_on:\n"
                        "      shop-cache-1:\n        condition: service_started\n        restart: true\n"
                        "      shop-cache-2:\n        condition: service_started\n        restart: true\n"
                        "      shop-db-1:\n        condition: service_healthy\n    image: app\n"),
              std::string::npos)
        << file;

    // An entry without a condition is compose's short form, which waits for
    // the start; compose's schema requires the condition in the long one.
    for (const char* label : {"db", "db::true", "db:"}) {
        SCOPED_TRACE(label);
        // Relies on the depends_on label being the last one, where emplace_back put it. The stack
        // holds a copy of web, so the change counts only after the assignment that follows.
        web.Inspected.Config->Labels.back().second = label;
        stack[0] = web;
        file = exported(stack, {{imageId, {}}});
        // All three forms fall back to service_started. Only db::true also asks for a restart,
        // with its condition left empty.
        const std::string restart = std::string(label) == "db::true" ? "        restart: true\n" : "";
        EXPECT_NE(file.find("    depends_on:\n      shop-db-1:\n        condition: service_started\n" + restart +
                            "    image: app\n"),
                  std::string::npos)
            << file;
    }
}

// Outputs without the whole-container pieces give the file they always
// gave: no name, no settings, whatever the record would hold.
TEST(ConfigKeys, NothingWithoutTheWholeContainerPieces) {
    docker::Container web = wholeContainer("web");
    web.Inspected.Config->Cmd = {"serve"};
    // The image ID decides here: without it neither container_name nor the command is written,
    // although Config is still filled in.
    web.Inspected.ImageId.reset();
    EXPECT_EQ(exported({web}, {}), "services:\n  web:\n    image: app\n");

    // The pieces were there, but Config was not an object.
    docker::Container bare = wholeContainer("web");
    // The image ID is kept this time, so container_name is written even though both Config and
    // Host are gone.
    bare.Inspected.Config.reset();
    bare.Inspected.Host.reset();
    EXPECT_EQ(exported({bare}, {}), "services:\n  web:\n    container_name: web\n    image: app\n");
}

}  // namespace
}  // namespace compose
