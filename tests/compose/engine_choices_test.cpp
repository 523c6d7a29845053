/*
 * Feeds hand-made container records to buildComposeDocument and compares the resulting YAML with
 * an expected text, to pin which values count as the engine's own choice and which as the user's.
 * The table tests start from plainContainer, let a callback change a few fields and render the
 * service through ownKeys. Two tests ask EngineChoices directly, and one compares the whole
 * document because networks are also declared outside the service. The entry container=podman in
 * the environment is what makes a record podman's, so a podman case that replaces Env has to put
 * that entry back.
 */
#include "compose/engine_choices.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {
namespace {

// Ties a container to its image's defaults: the same ID sits in Inspected.ImageId and is the key
// under which the defaults are passed in. A test that passes no entry at all covers an image whose
// defaults are unknown.
constexpr const char* imageId = "sha256:1a2b";

// Chooses which defaults plainContainer fills in. The code under test never receives it and has to
// tell the engine from the inspected values.
enum class Engine { docker, podman };

// A container of the image `app` as its engine reports it when nothing was
// asked for: docker's HostConfig defaults, or podman's Config and HostConfig
// values and its environment entries.
docker::Container plainContainer(Engine engine) {
    docker::Container container;
    container.ID = "0123456789ab";
    container.Name = "web";
    container.Image = "app";
    container.Inspected.ImageId = imageId;
    container.Inspected.Config = docker::ContainerConfig{};
    // Repeats the container's ID, which is what an engine picks when no host name was asked for.
    // That is why the expected texts hold no hostname key.
    container.Inspected.Config->Hostname = "0123456789ab";
    container.Inspected.Host = docker::HostConfig{};
    docker::HostConfig& host = *container.Inspected.Host;
    // Docker's branch leaves Env empty, so its expected texts have an environment key only where a
    // case sets entries.
    if (engine == Engine::docker) {
        container.Inspected.Networks = {{"bridge"}};
        container.Inspected.NetworkMode = "bridge";
        host.LogConfig.Type = "json-file";
        host.IpcMode = "private";
        // 67108864 bytes. On docker this writes no shm_size, while the same number on a podman
        // container is written, as a later case checks.
        host.ShmSize = 64 * 1024 * 1024;
        host.Runtime = "runc";
        return container;
    }
    // Of these four entries only PATH=/usr/bin reaches the expected texts. The mark, the HOSTNAME
    // that equals Config's host name and TERM=xterm are dropped as podman's additions.
    container.Inspected.Env = {"PATH=/usr/bin", "container=podman", "HOSTNAME=0123456789ab", "TERM=xterm"};
    container.Inspected.Networks = {{"podman"}};
    // The mode says bridge although the network is called podman, so the network's name and the
    // mode have to be read together.
    container.Inspected.NetworkMode = "bridge";
    // podman's own inspect prints the number, which reads as its text.
    container.Inspected.Config->StopSignal = "15";
    // Writes nothing on podman, whereas the same ten seconds on docker give stop_grace_period:
    // 10s.
    container.Inspected.Config->StopTimeout = 10;
    host.LogConfig.Type = "k8s-file";
    container.Inspected.Config->WorkingDir = "/";
    host.IpcMode = "shareable";
    host.PidMode = "private";
    host.UTSMode = "private";
    host.Runtime = "oci";
    host.ShmSize = 65536000;
    host.PidsLimit = 2048;
    // Zero is a set value and not an absent one: a docker container holding it writes
    // mem_swappiness: 0.
    host.MemorySwappiness = 0;
    return container;
}

// One row of a table. The expected keys are compared as text, so their order counts: the writer
// sorts them by name, which puts environment before network_mode.
struct EngineCase {
    const char* description;
    Engine engine;
    // Gets the plain container and an empty image config, both by reference, so a row can make the
    // two agree or differ.
    std::function<void(docker::Container& container, docker::ContainerConfig& image)> set;
    std::string keys;  // the service's keys other than image and container_name
};

// The service's keys other than image and container_name, written as a
// document of their own ("{}" for none).
std::string ownKeys(const docker::Container& container, const docker::ImageDefaults& defaults) {
    // Kept in a named variable because find returns a pointer into the document, which has to live
    // until the loop below is done.
    yaml::Node document = buildComposeDocument({container}, defaults).document;
    yaml::Node keys = yaml::Node::mapping();
    // Needs a service whose key is exactly container.Name, which holds for the name web that
    // plainContainer gives.
    for (const auto& [key, value] : document.find("services")->find(container.Name)->pairs()) {
        if (key != "image" && key != "container_name") keys.set(key, value);
    }
    return yaml::writeDocument(keys);
}

// Builds a fresh container and image config for each row, so no change carries over to the next
// one. The trace names the engine as well as the description, because some rows share a
// description, such as "a plain run". A mismatch does not stop the rows after it.
void expectCases(const std::vector<EngineCase>& cases) {
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(std::string(c.engine == Engine::podman ? "podman: " : "docker: ") + c.description);
        docker::Container container = plainContainer(c.engine);
        docker::ContainerConfig image;
        c.set(container, image);
        EXPECT_EQ(ownKeys(container, {{imageId, image}}), c.keys);
    }
}

using docker::Container;
using docker::ContainerConfig;

// The mark is the whole entry, compared byte for byte: a longer value, upper case or a trailing
// space does not count, and neither does a record without any entries.
TEST(EngineChoices, TellsAPodmanContainerByItsMark) {
    docker::Inspection inspected;
    EXPECT_FALSE(EngineChoices(inspected).isPodman());
    inspected.Env = {"container=podman-like", "CONTAINER=podman", "container=podman "};
    EXPECT_FALSE(EngineChoices(inspected).isPodman());
    // The mark is found in fourth place, behind the near misses. Each check builds a new
    // EngineChoices, so the test does not depend on when one reads the record.
    inspected.Env.push_back("container=podman");
    EXPECT_TRUE(EngineChoices(inspected).isPodman());
}

// Untouched defaults must leave no key behind except the bridge, which is written out as
// network_mode, and podman's PATH entry.
TEST(EngineChoices, PlainContainersWriteNothingOfTheirOwn) {
    expectCases({
        {"a plain run", Engine::docker, [](Container&, ContainerConfig&) {}, "network_mode: bridge\n"},
        {"a plain run", Engine::podman, [](Container&, ContainerConfig&) {},
         "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\n"},
        {"a plain run beside an image's folder and stop signal", Engine::podman,
         [](Container& c, ContainerConfig& i) {
             c.Inspected.Config->WorkingDir = i.WorkingDir = "/";
             // Differs from the image's SIGQUIT and is still left out: SIGTERM is podman's
             // default, and an image with another signal does not turn it into the user's choice.
             // The folder is left out more simply, since container and image agree on it.
             c.Inspected.Config->StopSignal = "SIGTERM";
             i.StopSignal = "SIGQUIT";
         },
         "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\n"},
    });
}

// HOSTNAME goes only when its value equals Config's host name. TERM=xterm goes on podman in any
// case, but on docker only when the container has a terminal.
TEST(EngineChoices, LeavesOutTheEnvironmentEntriesAnEngineAdds) {
    expectCases({
        // podman keeps no order of its own: byte order, upper case first,
        // UTF-8 after ASCII.
        {"entries in byte order", Engine::podman, [](Container& c, ContainerConfig&) {
             // The first bytes decide: A, B and T, then the underscore (0x5F), b (0x62) and last
             // 0xC3. In the literal the letter T and the equals sign end the hex escapes; a letter
             // from A to F in their place would be read as part of the escape.
             c.Inspected.Env = {"TZ=UTC", "container=podman", "\xC3\x89T\xC3\x89=1", "b=2", "B=3", "_X=4", "A=5"};
         }, "environment:\n- A=5\n- B=3\n- TZ=UTC\n- _X=4\n- b=2\n- \xC3\x89T\xC3\x89=1\nnetwork_mode: bridge\n"},
        {"docker's order is kept", Engine::docker, [](Container& c, ContainerConfig&) {
             // Sorting would put A before TZ, so this input shows that docker's list is not
             // sorted.
             c.Inspected.Env = {"TZ=UTC", "A=5"};
         }, "environment:\n- TZ=UTC\n- A=5\nnetwork_mode: bridge\n"},
        {"a host name of the user's own in HOSTNAME", Engine::podman, [](Container& c, ContainerConfig&) {
             // Neither entry matches what podman adds: db01 is not the host name 0123456789ab, and
             // vt100 is not xterm.
             c.Inspected.Env = {"container=podman", "HOSTNAME=db01", "TERM=vt100"};
         }, "environment:\n- HOSTNAME=db01\n- TERM=vt100\nnetwork_mode: bridge\n"},
        {"the machine's host name in host mode", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Env = {"container=podman", "HOSTNAME=buildhost", "TERM=xterm"};
             // HOSTNAME is compared with this value and not with the container's ID, so buildhost
             // is recognised as the machine's name. No hostname key is written for it either.
             c.Inspected.Config->Hostname = "buildhost";
             c.Inspected.Networks = {};
             c.Inspected.NetworkMode = "host";
         }, "network_mode: host\n"},
        {"HOSTNAME equal to the host name", Engine::docker, [](Container& c, ContainerConfig&) {
             // The comparison looks at the value of each entry and not just at the variable's
             // name: the first goes, while a different value and an empty one stay in their order.
             c.Inspected.Env = {"HOSTNAME=0123456789ab", "HOSTNAME=other", "HOSTNAME="};
         }, "environment:\n- HOSTNAME=other\n- HOSTNAME=\nnetwork_mode: bridge\n"},
        {"TERM of a terminal", Engine::docker, [](Container& c, ContainerConfig&) {
             c.Inspected.Env = {"TERM=xterm", "A=1"};
             // The terminal is what makes TERM=xterm docker's own addition. The next row has the
             // same entry without a terminal and keeps it.
             c.Inspected.Config->Tty = true;
         }, "environment:\n- A=1\nnetwork_mode: bridge\ntty: true\n"},
        {"TERM without a terminal is the user's", Engine::docker, [](Container& c, ContainerConfig&) {
             c.Inspected.Env = {"TERM=xterm"};
         }, "environment:\n- TERM=xterm\nnetwork_mode: bridge\n"},
        {"nothing but what podman added", Engine::podman, [](Container& c, ContainerConfig&) {
             // With every entry dropped, the environment key disappears altogether and is not
             // written as an empty list.
             c.Inspected.Env = {"container=podman", "TERM=xterm", "HOSTNAME=0123456789ab"};
         }, "network_mode: bridge\n"},
    });
}

// An output that ends before the Config piece knows no host name and no
// terminal: only podman's own entries go.
TEST(EngineChoices, WithoutAConfigOnlyTheMarkedEntriesGo) {
    for (Engine engine : {Engine::docker, Engine::podman}) {
        Container container = plainContainer(engine);
        container.Inspected.Config.reset();
        container.Inspected.Env.push_back("HOSTNAME=");
        // On podman this is the second TERM=xterm, after the one from plainContainer, and both go.
        // On docker it stays, because without Config no terminal is known.
        container.Inspected.Env.push_back("TERM=xterm");
        EngineChoices choices(container.Inspected);
        if (engine == Engine::podman) {
            // HOSTNAME=0123456789ab stays because there is no host name to compare it with. The
            // result is sorted: HOSTNAME= is a prefix of the longer entry and comes first,
            // although it was added later.
            EXPECT_EQ(choices.ownEnvironment(),
                      (std::vector<std::string>{"HOSTNAME=", "HOSTNAME=0123456789ab", "PATH=/usr/bin"}));
        } else {
            EXPECT_EQ(choices.ownEnvironment(), (std::vector<std::string>{"HOSTNAME=", "TERM=xterm"}));
        }
    }
}

// With no networks listed, host and none are written as the mode, while bridge gives no key at
// all, so the service is left with "{}".
TEST(EngineChoices, NetworkModesWithoutNetworks) {
    expectCases({
        {"host mode", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Networks = {};
             c.Inspected.NetworkMode = "host";
         }, "environment:\n- PATH=/usr/bin\nnetwork_mode: host\n"},
        {"no network", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Networks = {};
             c.Inspected.NetworkMode = "none";
         }, "environment:\n- PATH=/usr/bin\nnetwork_mode: none\n"},
        {"no network, any engine", Engine::docker, [](Container& c, ContainerConfig&) {
             c.Inspected.Networks = {};
             c.Inspected.NetworkMode = "none";
         }, "network_mode: none\n"},
        {"a mode of no network named", Engine::docker, [](Container& c, ContainerConfig&) {
             c.Inspected.Networks = {};
             c.Inspected.NetworkMode = "bridge";
         }, "{}\n"},
        {"networks beside host mode are read as networks", Engine::docker, [](Container& c, ContainerConfig&) {
             // The listed network wins and the mode is ignored. Compose refuses a service that has
             // both network_mode and networks, so only one of them may be written.
             c.Inspected.Networks = {{"shop_default"}};
             c.Inspected.NetworkMode = "host";
         }, "networks:\n- shop_default\n"},
    });
}

// podman's default network is its bridge: alone it is the bridge mode,
// beside networks of the user's it is left out and never declared.
TEST(EngineChoices, PodmansDefaultNetworkIsTheBridge) {
    // Holds the whole document, because a network has to be right in two places: in the service's
    // list and in the top-level networks block.
    struct Case {
        const char* description;
        Engine engine;
        std::vector<docker::NetworkEndpoint> networks;
        std::string document;
    };
    const Case cases[] = {
        {"alone", Engine::podman, {{"podman"}},
         "services:\n  web:\n    container_name: web\n    image: app\n    network_mode: bridge\n"},
        {"beside a network of the user's", Engine::podman, {{"podman"}, {"shop_default"}},
         "networks:\n  shop_default:\n    external: true\nservices:\n  web:\n    container_name: web\n"
         "    image: app\n    networks:\n    - shop_default\n"},
        {"a network named so on docker is the user's", Engine::docker, {{"podman"}},
         "networks:\n  podman:\n    external: true\nservices:\n  web:\n    container_name: web\n"
         "    image: app\n    networks:\n    - podman\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Container container = plainContainer(c.engine);
        // Cut down to the mark, so podman's rows carry no environment key. Docker's row has no
        // mark, which makes its network called podman an ordinary one that is listed and declared.
        container.Inspected.Env = c.engine == Engine::podman ? std::vector<std::string>{"container=podman"}
                                                             : std::vector<std::string>{};
        // NetworkMode stays bridge in all rows, so the differences in the output come from this
        // list and the engine. With podman and shop_default, only shop_default is written.
        container.Inspected.Networks = c.networks;
        EXPECT_EQ(yaml::writeDocument(buildComposeDocument({container}, {{imageId, {}}}).document), c.document);
    }
}

// Each of podman's own values writes nothing on podman, and stays the user's
// choice on docker; the values beside them stay the user's on podman.
TEST(EngineChoices, PodmansDefaultsAreItsOwnChoice) {
    // What an untouched podman container gives. A row expecting exactly this text says that its
    // change wrote nothing.
    const char* const plainPodman = "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\n";
    // Fits a change of HostConfig to the signature of EngineCase::set. The function is captured by
    // value because the returned lambda is called later, from the table, when this parameter is
    // gone. Host must be set, as plainContainer does for both engines.
    auto host = [](std::function<void(docker::HostConfig&)> set) {
        return [set](Container& c, ContainerConfig&) { set(*c.Inspected.Host); };
    };
    expectCases({
        {"ipc private", Engine::podman, host([](docker::HostConfig& h) { h.IpcMode = "private"; }), plainPodman},
        {"ipc shareable", Engine::docker, host([](docker::HostConfig& h) { h.IpcMode = "shareable"; }),
         "ipc: shareable\nnetwork_mode: bridge\n"},
        {"ipc host", Engine::podman, host([](docker::HostConfig& h) { h.IpcMode = "host"; }),
         std::string("environment:\n- PATH=/usr/bin\nipc: host\nnetwork_mode: bridge\n")},
        {"pid and uts private", Engine::docker, host([](docker::HostConfig& h) { h.PidMode = h.UTSMode = "private"; }),
         "network_mode: bridge\npid: private\nuts: private\n"},
        {"pid and uts host", Engine::podman, host([](docker::HostConfig& h) { h.PidMode = h.UTSMode = "host"; }),
         "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\npid: host\nuts: host\n"},
        // podman's API reports its default log driver as json-file.
        {"k8s-file with options", Engine::podman, host([](docker::HostConfig& h) {
             // The driver stays k8s-file from plainContainer, which alone would write nothing.
             // With an option the logging is the user's, and the driver is then named too.
             h.LogConfig.Config = {{"max-size", "10m"}};
         }), "environment:\n- PATH=/usr/bin\nlogging:\n  driver: k8s-file\n  options:\n    max-size: 10m\nnetwork_mode: bridge\n"},
        {"k8s-file", Engine::docker, host([](docker::HostConfig& h) { h.LogConfig.Type = "k8s-file"; }),
         "logging:\n  driver: k8s-file\nnetwork_mode: bridge\n"},
        {"journald", Engine::podman, host([](docker::HostConfig& h) { h.LogConfig.Type = "journald"; }),
         "environment:\n- PATH=/usr/bin\nlogging:\n  driver: journald\nnetwork_mode: bridge\n"},
        {"runtime crun", Engine::podman, host([](docker::HostConfig& h) { h.Runtime = "crun"; }), plainPodman},
        {"runtime runc", Engine::podman, host([](docker::HostConfig& h) { h.Runtime = "runc"; }), plainPodman},
        {"runtime oci", Engine::docker, host([](docker::HostConfig& h) { h.Runtime = "oci"; }),
         "network_mode: bridge\nruntime: oci\n"},
        {"runtime kata", Engine::podman, host([](docker::HostConfig& h) { h.Runtime = "kata"; }),
         "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\nruntime: kata\n"},
        // podman's shared-memory default replaces docker's.
        {"docker's shared memory", Engine::podman, host([](docker::HostConfig& h) { h.ShmSize = 67108864; }),
         "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\nshm_size: 67108864\n"},
        {"podman's shared memory", Engine::docker, host([](docker::HostConfig& h) { h.ShmSize = 65536000; }),
         "network_mode: bridge\nshm_size: 65536000\n"},
        {"limits of the user's", Engine::podman, host([](docker::HostConfig& h) {
             // Both differ from podman's 2048 and 0, so both are written. The next row puts
             // podman's own numbers on docker, where they count as choices.
             h.PidsLimit = 100;
             h.MemorySwappiness = 60;
         }), "environment:\n- PATH=/usr/bin\nmem_swappiness: 60\nnetwork_mode: bridge\npids_limit: 100\n"},
        {"podman's limits", Engine::docker, host([](docker::HostConfig& h) {
             h.PidsLimit = 2048;
             h.MemorySwappiness = 0;
         }), "mem_swappiness: 0\nnetwork_mode: bridge\npids_limit: 2048\n"},
    });
}

TEST(EngineChoices, PodmansStopSettingsAndFolder) {
    const char* const plainPodman = "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\n";
    expectCases({
        {"stop signal as a text", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->StopSignal = "15";
         }, plainPodman},
        {"stop signal by name", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->StopSignal = "SIGTERM";
         }, plainPodman},
        {"a stop signal of the user's", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->StopSignal = "SIGQUIT";
         }, std::string(plainPodman) + "stop_signal: SIGQUIT\n"},
        {"a stop signal of the user's by its number", Engine::podman, [](Container& c, ContainerConfig& i) {
             // Signal 2 is SIGINT, while the image's SIGQUIT is 3, so this is not the image's
             // signal in another spelling. It is written as it was read, in quotes, since a bare 2
             // would be a number in YAML.
             c.Inspected.Config->StopSignal = "2";
             i.StopSignal = "SIGQUIT";
         }, std::string(plainPodman) + "stop_signal: \"2\"\n"},
        {"stop signal 15", Engine::docker, [](Container& c, ContainerConfig&) {
             // Reading 15 as the default applies to podman only; on docker the text is kept and
             // quoted.
             c.Inspected.Config->StopSignal = "15";
         }, "network_mode: bridge\nstop_signal: \"15\"\n"},
        {"the API's stop timeout", Engine::podman, [](Container& c, ContainerConfig&) {
             // A second value that writes nothing on podman, beside the 10 that plainContainer
             // sets.
             c.Inspected.Config->StopTimeout = 0;
         }, plainPodman},
        {"a stop timeout of the user's", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->StopTimeout = 30;
         }, std::string(plainPodman) + "stop_grace_period: 30s\n"},
        {"stop timeouts", Engine::docker, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->StopTimeout = 10;
         }, "network_mode: bridge\nstop_grace_period: 10s\n"},
        {"the root folder beside an image's folder", Engine::podman, [](Container&, ContainerConfig& i) {
             // The container keeps podman's "/" although the image names /srv, so the root folder
             // must have been asked for. Left out here, the key would send the container to /srv.
             // Beside an image without a folder, "/" is podman's default and writes nothing.
             i.WorkingDir = "/srv";
         }, std::string(plainPodman) + "working_dir: /\n"},
        {"a folder of the user's", Engine::podman, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->WorkingDir = "/data";
         }, std::string(plainPodman) + "working_dir: /data\n"},
        {"the root folder", Engine::docker, [](Container& c, ContainerConfig&) {
             c.Inspected.Config->WorkingDir = "/";
         }, "network_mode: bridge\nworking_dir: /\n"},
    });
}

// The empty defaults say that nothing is known about the image, so "/" cannot be held against an
// image folder and is taken for podman's default.
TEST(EngineChoices, PodmansRootFolderBesideAnImageOfUnknownDefaults) {
    Container container = plainContainer(Engine::podman);
    EXPECT_EQ(ownKeys(container, {}), "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\n");
    // Any other folder is written when the image is unknown, even though it may have come from the
    // image.
    container.Inspected.Config->WorkingDir = "/srv";
    EXPECT_EQ(ownKeys(container, {}), "environment:\n- PATH=/usr/bin\nnetwork_mode: bridge\nworking_dir: /srv\n");
}

// podman reports the kernel's names, which compose and both engines refuse.
TEST(EngineChoices, UlimitsByTheNamesComposeTakes) {
    // RLIMIT_NOFILE loses its prefix and becomes lower case. RLIMIT_ with nothing behind it and
    // the lower-case rlimit_stack stay as they are, so the prefix is matched by case and needs a
    // name after it. Equal limits collapse to one number, as 20000 does; different ones give a
    // mapping with hard and soft.
    const std::string limits =
        "ulimits:\n  RLIMIT_: 1\n  core: 0\n  nofile: 20000\n  nproc:\n    hard: 4096\n    soft: 1024\n"
        "  rlimit_stack: 2\n";
    for (Engine engine : {Engine::docker, Engine::podman}) {
        SCOPED_TRACE(engine == Engine::podman ? "podman" : "docker");
        Container container = plainContainer(engine);
        // Each entry is a name, the soft limit and the hard limit: 1024 and 4096 come out as soft
        // and hard of nproc.
        container.Inspected.Host->Ulimits = {{"RLIMIT_NOFILE", 20000, 20000}, {"RLIMIT_NPROC", 1024, 4096},
                                             {"core", 0, 0}, {"RLIMIT_", 1, 1}, {"rlimit_stack", 2, 2}};
        const std::string others = engine == Engine::podman ? "environment:\n- PATH=/usr/bin\n" : "";
        EXPECT_EQ(ownKeys(container, {{imageId, {}}}), others + "network_mode: bridge\n" + limits);
    }
}

}  // namespace
}  // namespace compose
