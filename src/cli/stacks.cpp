#include "cli/stacks.h"

#include <algorithm>
#include <utility>

namespace cli {
namespace {

std::string labelOf(const docker::Container& container, const char* key) {
    auto found = container.Labels.find(key);
    return found == container.Labels.end() ? std::string() : found->second;
}

}  // namespace

std::string stackKeyOf(const docker::Container& container) {
    std::string stackNamespace = labelOf(container, docker::stackNamespaceLabel);
    if (!stackNamespace.empty()) return stackNamespace;
    return labelOf(container, docker::composeProjectLabel);
}

Stacks groupIntoStacks(std::vector<docker::Container> containers) {
    Stacks stacks;
    for (docker::Container& container : containers) {
        std::string key = stackKeyOf(container);
        if (!key.empty()) stacks[key].push_back(std::move(container));
    }
    return stacks;
}

bool isDockerSwarmStack(const std::vector<docker::Container>& containers) {
    return std::any_of(containers.begin(), containers.end(), [](const docker::Container& container) {
        return container.Name.find('.') != std::string::npos;
    });
}

}  // namespace cli
