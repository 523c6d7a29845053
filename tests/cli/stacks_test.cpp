/*
 * Checks how containers are gathered into stacks by their labels and how a swarm stack is told
 * from a Compose project. Both work on plain container values, so docker is not needed.
 */
#include "cli/stacks.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

// The ID is built before the name is moved away; the other order would read a moved-from string.
docker::Container containerNamed(std::string name, std::string project, std::string stackNamespace) {
    docker::Container container;
    container.ID = name + "-id";
    container.Name = std::move(name);
    container.ComposeProject = std::move(project);
    container.StackNamespace = std::move(stackNamespace);
    return container;
}

TEST(GroupIntoStacks, GroupsByNamespaceThenProjectInListingOrder) {
    std::vector<docker::Container> containers = {
        containerNamed("shop-web-1", "shop", ""),
        containerNamed("loose", "", ""),
        containerNamed("mon.1.x", "ignored", "mon"),
        containerNamed("shop-db-1", "shop", ""),
        containerNamed("other", "", "shop"),  // the same key from the other label
    };
    Stacks stacks = groupIntoStacks(containers);

    ASSERT_EQ(stacks.size(), 2u);
    std::vector<std::string> shopNames;
    for (const auto& container : stacks.at("shop")) shopNames.push_back(container.Name);
    // A namespace and a project of the same text share one stack, so "other" joins the two from
    // the project.
    EXPECT_EQ(shopNames, (std::vector<std::string>{"shop-web-1", "shop-db-1", "other"}));
    ASSERT_EQ(stacks.at("mon").size(), 1u);
    // The namespace mon wins over the project, which makes no stack of its own.
    EXPECT_EQ(stacks.count("ignored"), 0u);
}

TEST(GroupIntoStacks, OrdersKeysByBytes) {
    Stacks stacks = groupIntoStacks({containerNamed("a", "web", ""), containerNamed("b", "Web", ""),
                                     containerNamed("c", "\xc3\xa9t\xc3\xa9", ""), containerNamed("d", "api", "")});
    std::vector<std::string> keys;
    for (const auto& entry : stacks) keys.push_back(entry.first);
    // Capitals come before small letters, and the bytes of é, from C3 up, after all ASCII.
    EXPECT_EQ(keys, (std::vector<std::string>{"Web", "api", "web", "\xc3\xa9t\xc3\xa9"}));
}

TEST(IsDockerSwarmStack, AnyDottedNameMakesASwarmStack) {
    EXPECT_FALSE(isDockerSwarmStack({}));
    EXPECT_FALSE(isDockerSwarmStack({containerNamed("shop-web-1", "shop", "")}));
    EXPECT_TRUE(isDockerSwarmStack({containerNamed("shop-web-1", "shop", ""), containerNamed("web.1.abc", "", "shop")}));
    // A lone dot is enough; the parts around it are not looked at.
    EXPECT_TRUE(isDockerSwarmStack({containerNamed(".", "shop", "")}));
}

}  // namespace
}  // namespace cli
