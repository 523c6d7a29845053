#include <gtest/gtest.h>

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {
namespace {

docker::Container onNetworks(std::string name, std::vector<docker::NetworkEndpoint> networks) {
    docker::Container container;
    container.ID = name.substr(0, 3) + "0123456789";
    container.Name = std::move(name);
    container.Image = "app";
    container.Inspected.Networks = std::move(networks);
    container.Inspected.ImageId = "sha256:1a2b";
    return container;
}

// What the file says of the first container's networks and links, and the
// top-level declarations.
std::string networkKeys(const std::vector<docker::Container>& stack) {
    yaml::Node document = buildComposeDocument(stack, {}).document;
    const yaml::Node* service = document.find("services")->find(stack.front().Name);
    yaml::Node keys = yaml::Node::mapping();
    for (const char* key : {"networks", "links", "external_links", "network_mode"}) {
        if (const yaml::Node* value = service->find(key)) keys.set(key, *value);
    }
    if (const yaml::Node* declarations = document.find("networks")) keys.set("declared", *declarations);
    return yaml::writeDocument(keys);
}

// A fixed address comes back on its network, beside the aliases; the
// network is then written as a mapping.
TEST(NetworkKeys, StaticAddressesMakeTheNetworksAMapping) {
    docker::Container web = onNetworks(
        "shop-web-1", {{"shop_backend", {"shop-web-1", "web"}, {}, {"172.30.0.10", ""}},
                       {"shop_frontend", {}, {}, {"", "fd00::10"}},
                       {"shop_admin"},
                       {"bridge", {}, {}, {"172.17.0.9", ""}}});
    EXPECT_EQ(networkKeys({web}),
              "declared:\n  shop_admin:\n    external: true\n  shop_backend:\n    external: true\n"
              "  shop_frontend:\n    external: true\n"
              "networks:\n  shop_admin: {}\n  shop_backend:\n    aliases:\n    - web\n"
              "    ipv4_address: 172.30.0.10\n  shop_frontend:\n    ipv6_address: fd00::10\n");

    // Without the whole-container pieces the file stays what it was.
    web.Inspected.ImageId.reset();
    EXPECT_EQ(networkKeys({web}),
              "declared:\n  shop_admin:\n    external: true\n  shop_backend:\n    external: true\n"
              "  shop_frontend:\n    external: true\n"
              "networks:\n  shop_admin: {}\n  shop_backend:\n    aliases:\n    - web\n  shop_frontend: {}\n");
}

// compose keeps links in each endpoint: once per link, to a service of the
// file or to a container outside it.
TEST(NetworkKeys, EndpointLinksBecomeLinksAndExternalLinks) {
    docker::Container web = onNetworks(
        "shop-web-1", {{"shop_backend", {}, {"shop-db-1:database", "legacy-cache:cache", "shop-db-1"}},
                       {"shop_frontend", {}, {"shop-db-1:database", "$odd:x"}}});
    docker::Container db = onNetworks("shop-db-1", {{"shop_backend"}});
    EXPECT_EQ(networkKeys({web, db}),
              "declared:\n  shop_backend:\n    external: true\n  shop_frontend:\n    external: true\n"
              "external_links:\n- legacy-cache:cache\n- $$odd:x\nlinks:\n- shop-db-1:database\n- shop-db-1\n"
              "networks:\n- shop_backend\n- shop_frontend\n");

    web.Inspected.ImageId.reset();
    EXPECT_EQ(networkKeys({web, db}),
              "declared:\n  shop_backend:\n    external: true\n  shop_frontend:\n    external: true\n"
              "networks:\n- shop_backend\n- shop_frontend\n");
}

}  // namespace
}  // namespace compose
