/*
 * Checks the node tree that buildComposeDocument makes of inspected containers, comparing nodes
 * and not printed YAML. A test makes containers with container(), fills in the inspected fields it
 * is about, and finds each service under its container's name. It then compares the service's keys
 * and, where they matter, the top-level networks and volumes, which must declare just what the
 * services in the file use. The second argument is empty in every call.
 */
#include "compose/document.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace compose {
namespace {

using yaml::Node;

docker::Container container(std::string name, std::string image) {
    docker::Container c;
    // The ID has to be built before the next line moves name away. "web" gives "web-id", which a
    // test replaces where the form of the ID matters.
    c.ID = name + "-id";
    c.Name = std::move(name);
    c.Image = std::move(image);
    return c;
}

// Endpoints on the named networks, without aliases.
std::vector<docker::NetworkEndpoint> endpoints(std::vector<std::string> names) {
    std::vector<docker::NetworkEndpoint> networks;
    // names is the function's own copy, so moving its strings out leaves the caller's list alone.
    // The members not given here, aliases among them, keep their defaults.
    for (std::string& name : names) networks.push_back({std::move(name)});
    return networks;
}

// The expected top-level declaration: each name maps to external: true, so compose uses the
// existing network or volume instead of creating one. Callers pass the names in sorted order.
Node externalMapping(std::vector<std::string> names) {
    Node declarations = Node::mapping();
    for (const auto& name : names) {
        Node external = Node::mapping();
        external.set("external", Node::boolean(true));
        declarations.set(name, external);
    }
    return declarations;
}

TEST(BuildComposeDocument, ImageOnlyServiceHasNoOtherKeysAndNoDeclarations) {
    Node document = buildComposeDocument({container("solo", "")}, {}).document;
    // services is the sole top-level key: unused networks and volumes are left out, not written as
    // empty mappings.
    ASSERT_EQ(document.pairs().size(), 1u);
    const Node* service = document.find("services")->find("solo");
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->pairs().size(), 1u);
    // image is written even when it is empty.
    EXPECT_EQ(*service->find("image"), Node::text(""));
}

TEST(BuildComposeDocument, FillsEveryKeyAndDeclaresWhatServicesUse) {
    // Compose expands $ in values, so a literal one must be doubled: $TAG becomes $$TAG here, and
    // $secret below becomes $$secret.
    docker::Container web = container("web", "registry/app:$TAG");
    web.Inspected.Env = {"PASS=$secret", "TZ=UTC"};
    // bridge among other networks is dropped from the service and the declarations, and gives no
    // network_mode either.
    web.Inspected.Networks = endpoints({"front", "bridge", "back"});
    // The volume is written by its name, data, and not by its source /v; the bind has no name and
    // uses its source /h. The final true turns into :ro.
    web.Inspected.Mounts = {{"volume", "data", "/v", "/data", false}, {"bind", "", "/h", "/c", true}};
    web.Inspected.Ports = {{"80/tcp", "", "8080"}};
    web.Inspected.RestartPolicy = "on-failure";

    Node document = buildComposeDocument({web}, {}).document;
    const Node* service = document.find("services")->find("web");
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(*service->find("image"), Node::text("registry/app:$$TAG"));
    EXPECT_EQ(*service->find("environment"), Node::list({Node::text("PASS=$$secret"), Node::text("TZ=UTC")}));
    EXPECT_EQ(*service->find("networks"), Node::list({Node::text("front"), Node::text("back")}));
    EXPECT_EQ(service->find("network_mode"), nullptr);
    // By destination, not in docker's order.
    EXPECT_EQ(*service->find("volumes"), Node::list({Node::text("/h:/c:ro"), Node::text("data:/data")}));
    // The tcp protocol and the empty host address are left out: 80/tcp published on 8080 gives
    // 8080:80.
    EXPECT_EQ(*service->find("ports"), Node::list({Node::text("8080:80")}));
    EXPECT_EQ(*service->find("restart"), Node::text("on-failure"));

    // The service keeps docker's order, front then back, while the declarations are sorted. Of the
    // two mounts just the named volume is declared, as a bind needs no declaration.
    EXPECT_EQ(*document.find("networks"), externalMapping({"back", "front"}));
    EXPECT_EQ(*document.find("volumes"), externalMapping({"data"}));
}

// When one of docker's own networks is the container's sole endpoint, its name goes to
// network_mode, with no networks key on the service and no declaration.
TEST(BuildComposeDocument, OneDockerNetworkBecomesTheNetworkMode) {
    for (std::string mode : {"host", "none", "bridge"}) {
        docker::Container c = container("svc", "img");
        c.Inspected.Networks = endpoints({mode});
        Node document = buildComposeDocument({c}, {}).document;
        const Node* service = document.find("services")->find("svc");
        EXPECT_EQ(*service->find("network_mode"), Node::text(mode));
        EXPECT_EQ(service->find("networks"), nullptr);
        EXPECT_EQ(document.find("networks"), nullptr);
    }
}

// The second web has no environment and no mounts, so anything of the first left in the service or
// the declarations would show here.
TEST(BuildComposeDocument, LaterContainerOfTheSameNameReplacesTheEarlierWhole) {
    docker::Container first = container("web", "old");
    first.Inspected.Env = {"ONLY_IN_FIRST=1"};
    first.Inspected.Networks = endpoints({"old_net"});
    first.Inspected.Mounts = {{"volume", "old_data", "", "/d", false}};
    docker::Container second = container("web", "new");
    second.Inspected.Networks = endpoints({"new_net"});

    Node document = buildComposeDocument({first, container("db", "pg"), second}, {}).document;
    const Node* services = document.find("services");
    // Three containers, two services: the duplicate replaces an entry and adds none.
    ASSERT_EQ(services->pairs().size(), 2u);
    const Node* web = services->find("web");
    EXPECT_EQ(*web->find("image"), Node::text("new"));
    EXPECT_EQ(web->find("environment"), nullptr);
    // The declarations must be gathered after the replacement, or old_net and old_data would be
    // declared with no service using them.
    EXPECT_EQ(*document.find("networks"), externalMapping({"new_net"}));
    EXPECT_EQ(document.find("volumes"), nullptr);
}

// A container sharing another's network: that container as a service of
// the file where it is one, else by its listed name, else by docker's ID.
TEST(BuildComposeDocument, ASharedNetworkNamesTheServiceOrContainerItJoins) {
    // The network mode carries the full 64 digits, while the container below is known by the first
    // 12, so comparing the two whole would find no match.
    const std::string vpnId = "0123456789ab" + std::string(52, 'c');
    docker::Container vpn = container("shop-vpn-1", "vpn");
    vpn.ID = "0123456789ab";
    vpn.Inspected.Networks = endpoints({"shop_default"});
    struct Case {
        std::string networkMode;
        std::optional<docker::ListedContainer> listed;  // as the listing resolved it
        std::string written;
    };
    // From best to worst known: a container that is a service of this file, one that was listed
    // but is not in the file, and one that was not listed, whose ID is kept as it stands. The last
    // case shows that the reference has its $ doubled too.
    const Case cases[] = {
        {"container:" + vpnId, docker::ListedContainer{"0123456789ab", "shop-vpn-1"}, "service:shop-vpn-1"},
        {"container:99" + std::string(62, 'e'), docker::ListedContainer{"99eeeeeeeeee", "vpn"}, "container:vpn"},
        {"container:99" + std::string(62, 'e'), std::nullopt, "container:99" + std::string(62, 'e')},
        {"container:a$b", std::nullopt, "container:a$$b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.networkMode);
        docker::Container side = container("shop-side-1", "busybox");
        side.Inspected.NetworkMode = c.networkMode;
        // "container:" is 10 characters long, so substr(10) leaves the bare ID that serves as the
        // key.
        if (c.listed) side.JoinedContainers.emplace(c.networkMode.substr(10), *c.listed);
        // The joined network wins over the container's own endpoints: ignored_net must appear
        // neither in the service nor in the declarations.
        side.Inspected.Networks = endpoints({"ignored_net"});
        // side stands before vpn, so the service it joins must be found even when its container
        // comes later in the list.
        Node document = buildComposeDocument({side, vpn}, {}).document;
        const Node* service = document.find("services")->find("shop-side-1");
        EXPECT_EQ(*service->find("network_mode"), Node::text(c.written));
        EXPECT_EQ(service->find("networks"), nullptr);
        EXPECT_EQ(*document.find("networks"), externalMapping({"shop_default"}));
    }
}

TEST(BuildComposeDocument, NetworksBecomeAMappingOnceOneKeepsAnAlias) {
    docker::Container db = container("shop-db-1", "postgres");
    db.ID = "ddfbba769c56";
    // From the five aliases of shop_backend the container's own name, its ID and the second db
    // fall away, which leaves db and pg$1. The alias on bridge goes with that network and does not
    // count.
    db.Inspected.Networks = {{"shop_backend", {"shop-db-1", "db", "ddfbba769c56", "db", "pg$1"}},
                             {"bridge", {"b"}},
                             {"shop_frontend", {"shop-db-1"}},
                             {"shop_admin"}};
    Node document = buildComposeDocument({db}, {}).document;
    Node backend = Node::mapping();
    backend.set("aliases", Node::list({Node::text("db"), Node::text("pg$$1")}));
    Node networks = Node::mapping();
    networks.set("shop_backend", backend);
    // A mapping needs a value for each network, so those without a remaining alias get an empty
    // one.
    networks.set("shop_frontend", Node::mapping());
    networks.set("shop_admin", Node::mapping());
    EXPECT_EQ(*document.find("services")->find("shop-db-1")->find("networks"), networks);
    EXPECT_EQ(*document.find("networks"), externalMapping({"shop_admin", "shop_backend", "shop_frontend"}));

    // Only its own name and ID: the list as before.
    db.Inspected.Networks[0].Aliases = {"shop-db-1", "ddfbba769c56"};
    // The bridge alias is cleared as well, so no endpoint has an alias left that could call for
    // the mapping form.
    db.Inspected.Networks[1].Aliases = {};
    db.Inspected.Networks[2].Aliases = {};
    Node plain = buildComposeDocument({db}, {}).document;
    // The list keeps docker's order, with shop_admin last, although the declarations above put it
    // first.
    EXPECT_EQ(*plain.find("services")->find("shop-db-1")->find("networks"),
              Node::list({Node::text("shop_backend"), Node::text("shop_frontend"), Node::text("shop_admin")}));
}

// The engine copies the host and domain name of the container whose network
// stack another joins into the joiner's Config, and refuses exposed ports
// beside such a mode. With the image's defaults unknown its exposed ports
// count as the container's own, yet none may come back there.
TEST(BuildComposeDocument, ASharedNetworkStackWritesNoNamesAndNoExposedPorts) {
    struct Case {
        std::string networkMode;
        std::set<std::string> written;  // of hostname, domainname, expose
    };
    // The same config under three modes: a network of its own keeps all three keys, host loses the
    // hostname alone, and a joined container loses all three.
    const Case cases[] = {
        {"edge_vpn", {"hostname", "domainname", "expose"}},
        {"host", {"domainname", "expose"}},
        {"container:" + std::string(64, 'a'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.networkMode);
        docker::Container client = container("edge-client-1", "qbittorrent");
        client.Inspected.NetworkMode = c.networkMode;
        // The image is known by its ID, but the empty second argument brings no defaults to
        // compare with, so the exposed ports cannot be recognised as the image's.
        client.Inspected.ImageId = "sha256:" + std::string(64, 'f');
        docker::ContainerConfig config;
        config.Hostname = "vpn";
        config.Domainname = "edge.internal";
        config.ExposedPorts = {"6881/udp", "8080/tcp"};
        client.Inspected.Config = config;
        client.Inspected.Host = docker::HostConfig{};

        Node document = buildComposeDocument({client}, {}).document;
        const Node* service = document.find("services")->find("edge-client-1");
        for (const char* key : {"hostname", "domainname", "expose"}) {
            // Compares presence with expectation both ways, so a key that is missing and a key
            // that should not be there both fail, and the message names it.
            EXPECT_EQ(service->find(key) != nullptr, c.written.contains(key)) << key;
        }
    }
}

// Docker lists a network's aliases in the order the container got them,
// and a container recreated from the file gets them in another: the file
// must be the same either way.
TEST(BuildComposeDocument, AliasesComeInOrderOfTheirNamesWhateverDockersOrder) {
    struct Case {
        const char* when;
        std::vector<std::string> aliases;
    };
    // Each list comes down to db and tracker-db once the container's name, its ID and repeats are
    // gone. The second and third have tracker-db ahead of db, so keeping docker's order would fail
    // there.
    const Case cases[] = {
        {"as compose first made the container", {"db", "ddfbba769c56", "tracker-db"}},
        {"as the file recreated it", {"tracker-db-1", "ddfbba769c56", "tracker-db", "db"}},
        {"repeated", {"tracker-db", "db", "tracker-db"}},
    };
    // Built once outside the loop, since every case must give this same result.
    Node aliases = Node::mapping();
    aliases.set("aliases", Node::list({Node::text("db"), Node::text("tracker-db")}));
    Node networks = Node::mapping();
    networks.set("tracker_default", aliases);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        docker::Container db = container("tracker-db-1", "database");
        db.ID = "ddfbba769c56";
        db.Inspected.Networks = {{"tracker_default", c.aliases}};
        Node document = buildComposeDocument({db}, {}).document;
        EXPECT_EQ(*document.find("services")->find("tracker-db-1")->find("networks"), networks);
    }
}

// services stays in the document as an empty mapping; it is not left out as unused networks and
// volumes are.
TEST(BuildComposeDocument, NoContainersGiveAnEmptyServicesMapping) {
    Node document = buildComposeDocument({}, {}).document;
    EXPECT_EQ(*document.find("services"), Node::mapping());
}

}  // namespace
}  // namespace compose
