#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "docker/container.h"

namespace compose {

// Tells a container's own settings from those its engine gave it when
// nothing was asked for, beside image_comparison.h, which tells them from
// the image's: a value either of them chose is left to it, so the file holds
// what the user set and comes back the same on either engine.
//
// Both docker and podman answer to the docker client, and podman chooses
// otherwise in places. A podman container is told by the entry
// `container=podman` of its environment, which podman gives every container
// and docker none.
class EngineChoices {
public:
    explicit EngineChoices(const docker::Inspection& inspected);

    bool isPodman() const { return podman_; }

    // The environment as its user set it: without the entries an engine adds
    // itself (podman's mark, HOSTNAME holding the container's host name, the
    // TERM a terminal brings, which podman adds even without one). podman
    // does not keep the order of the entries when it creates a container, so
    // its containers' are in byte order, which a recreated one gives again.
    std::vector<std::string> ownEnvironment() const;

    // The network mode of a container on this one network alone, when it is
    // one of the engine's own networks (podman's default network `podman` is
    // its `bridge`); nullopt for a network of the user's.
    std::optional<std::string> predefinedNetworkMode(const std::string& network) const;

    // Config values.
    bool choseHostname(const std::string& hostname, const std::string& containerId) const;
    bool choseStopSignal(const std::string& signal) const;
    bool choseStopTimeout(std::int64_t seconds) const;
    // The image's defaults, or none when they are unknown.
    bool choseWorkingDir(const std::string& folder, const docker::ContainerConfig* image) const;

    // HostConfig values.
    bool choseIpcMode(const std::string& mode) const;
    bool chosePidMode(const std::string& mode) const;
    bool choseUtsMode(const std::string& mode) const;
    bool choseRuntime(const std::string& runtime) const;
    bool choseLogging(const docker::LoggingSettings& logging) const;
    bool choseShmSize(std::int64_t bytes) const;
    bool choseCpuShares(std::int64_t shares) const;
    bool chosePidsLimit(std::int64_t limit) const;
    bool choseMemorySwappiness(std::int64_t swappiness) const;
    bool choseMemorySwap(std::int64_t memory, std::int64_t swap) const;

private:
    const docker::Inspection& inspected_;
    bool podman_;
};

}  // namespace compose
