#pragma once

#include <map>
#include <string>
#include <vector>

#include "docker/container.h"

namespace cli {

// Stack key → its containers in listing order. Ordered by key bytes, which is
// the order the listing shows them in.
using Stacks = std::map<std::string, std::vector<docker::Container>>;

// The swarm namespace when set, otherwise the compose project; empty when the
// container belongs to no stack.
std::string stackKeyOf(const docker::Container& container);

// Containers without a stack key are left out. Taken whole, so that a
// container of many ports or much environment moves instead of being copied.
Stacks groupIntoStacks(std::vector<docker::Container> containers);

// Swarm names its tasks "service.slot.taskid"; compose names never hold a dot.
bool isDockerSwarmStack(const std::vector<docker::Container>& containers);

}  // namespace cli
