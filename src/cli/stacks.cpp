/*
 * Groups containers by stack key, the namespace winning over the compose project, and recognises
 * Swarm stacks. One dotted container name marks the whole stack.
 */
#include "cli/stacks.h"

#include <algorithm>
#include <utility>

namespace cli {

std::string stackKeyOf(const docker::Container& container) {
    if (!container.StackNamespace.empty()) return container.StackNamespace;
    return container.ComposeProject;
}

Stacks groupIntoStacks(std::vector<docker::Container> containers) {
    Stacks stacks;
    for (docker::Container& container : containers) {
        // Read before the move below, which may empty the container's strings.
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
