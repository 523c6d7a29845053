/*
 * Turns one inspected container into the image, environment, ports and restart keys of its
 * service, and provides what the other key families share. StackIndex is filled once, in its
 * constructor, and afterwards only answers lookups by listing ID, name or compose service. The
 * host and network keys use formatJoinedMode to turn a joined container's ID into a name, which
 * needs both that container's listing and the index.
 */
#include "compose/service.h"

#include "compose/formats.h"

namespace compose {
namespace {

using yaml::Node;

constexpr const char* composeServiceLabel = "com.docker.compose.service";

// docker's ps cuts the digest off the image; Config.Image still has it, and
// only the digest brings back the very image that ran. Without one the
// listing's image stays: for a tag that moved on it is the image ID.
const std::string& imageOf(const docker::Container& container) {
    // Both returns refer into the container, so the result must not outlive it.
    const std::string& configImage = container.Inspected.ConfigImage;
    if (configImage.find('@') != std::string::npos) return configImage;
    return container.Image;
}

std::string restartOf(const docker::Inspection& inspected) {
    // A count of 3 gives "on-failure:3"; a count of 0 leaves the bare policy, which docker takes
    // as retrying without a limit.
    if (inspected.RestartPolicy == "on-failure" && inspected.MaximumRetryCount > 0) {
        return inspected.RestartPolicy + ":" + std::to_string(inspected.MaximumRetryCount);
    }
    return inspected.RestartPolicy;
}

}  // namespace

StackIndex::StackIndex(const std::vector<docker::Container>& containers) {
    for (const docker::Container& container : containers) {
        ids_.insert(container.ID);
        names_.insert(container.Name);
        // ID and name are recorded before this check, so a container without Config is still found
        // by both.
        if (!container.Inspected.Config) continue;
        for (const auto& [key, value] : container.Inspected.Config->Labels) {
            if (key == composeServiceLabel) containersOfService_[value].push_back(container.Name);
        }
    }
}

const std::vector<std::string>* StackIndex::containersOfComposeService(const std::string& service) const {
    // The pointer leads into the index's own map and is valid only while the index lives.
    auto found = containersOfService_.find(service);
    return found == containersOfService_.end() ? nullptr : &found->second;
}

Node listOfEscaped(const std::vector<std::string>& texts) {
    std::vector<Node> items;
    items.reserve(texts.size());
    for (const std::string& text : texts) items.push_back(Node::text(escapeDollars(text)));
    return Node::list(std::move(items));
}

std::string formatJoinedMode(const ServiceContext& context, std::string_view fullId) {
    const auto& joined = context.container.JoinedContainers;
    auto found = joined.find(std::string(fullId));
    if (found == joined.end()) return "container:" + escapeDollars(fullId);
    const docker::ListedContainer& listed = found->second;
    // JoinedContainers is keyed by full ID, but the index holds listing IDs, hence listed.ID here
    // rather than fullId.
    return (context.stack.holdsContainer(listed.ID) ? "service:" : "container:") + listed.Name;
}

void addBasicKeys(ServiceDraft& service, const ServiceContext& context) {
    const docker::Container& container = context.container;
    const docker::Inspection& inspected = container.Inspected;
    Node& config = service.config;
    config.set("image", Node::text(escapeDollars(imageOf(container))));
    if (std::vector<std::string> environment = context.engine.ownEnvironment(); !environment.empty()) {
        config.set("environment", listOfEscaped(environment));
    }

    if (!inspected.Ports.empty()) {
        std::vector<Node> ports;
        ports.reserve(inspected.Ports.size());
        for (const docker::PortBinding& binding : inspected.Ports) {
            ports.push_back(Node::text(escapeDollars(formatPort(binding))));
        }
        config.set("ports", Node::list(std::move(ports)));
    }

    if (!inspected.RestartPolicy.empty()) config.set("restart", Node::text(escapeDollars(restartOf(inspected))));
}

}  // namespace compose
