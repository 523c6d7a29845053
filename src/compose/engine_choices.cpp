#include "compose/engine_choices.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace compose {
namespace {

constexpr std::string_view podmanMark = "container=podman";
constexpr std::string_view hostnameVariable = "HOSTNAME=";

// docker's own choices.
constexpr std::int64_t dockerShmSize = 64 * 1024 * 1024;
constexpr std::int64_t engineCpuShares = 1024;

// podman's, where they differ: it keeps a shared-memory size of its own in
// place of docker's, and fills in values docker leaves empty.
constexpr std::int64_t podmanShmSize = 65536000;
constexpr std::int64_t podmanPidsLimit = 2048;

bool isOneOf(const std::string& value, std::initializer_list<std::string_view> choices) {
    return std::find(choices.begin(), choices.end(), value) != choices.end();
}

}  // namespace

EngineChoices::EngineChoices(const docker::Inspection& inspected)
    : inspected_(inspected),
      podman_(std::find(inspected.Env.begin(), inspected.Env.end(), podmanMark) != inspected.Env.end()) {}

std::vector<std::string> EngineChoices::ownEnvironment() const {
    const docker::ContainerConfig* config = inspected_.Config ? &*inspected_.Config : nullptr;
    // An engine sets HOSTNAME from a host name, and a host name is never
    // empty: an empty one is the user's.
    const bool hasHostname = config != nullptr && !config->Hostname.empty();
    const bool addsTerm = podman_ || (config != nullptr && config->Tty);
    std::vector<std::string> own;
    own.reserve(inspected_.Env.size());
    for (const std::string& entry : inspected_.Env) {
        if (entry == podmanMark) continue;
        if (addsTerm && entry == "TERM=xterm") continue;
        if (hasHostname && entry.starts_with(hostnameVariable) &&
            std::string_view(entry).substr(hostnameVariable.size()) == config->Hostname) {
            continue;
        }
        own.push_back(entry);
    }
    if (podman_) std::sort(own.begin(), own.end());
    return own;
}

std::optional<std::string> EngineChoices::predefinedNetworkMode(const std::string& network) const {
    if (isOneOf(network, {"host", "none", "bridge"})) return network;
    if (podman_ && network == "podman") return "bridge";
    return std::nullopt;
}

// The short ID is what an engine names a container's host by.
bool EngineChoices::choseHostname(const std::string& hostname, const std::string& containerId) const {
    return hostname.empty() || hostname == containerId.substr(0, 12);
}

bool EngineChoices::choseStopSignal(const std::string& signal) const {
    return podman_ && isOneOf(signal, {"15", "SIGTERM"});
}

bool EngineChoices::choseStopTimeout(std::int64_t seconds) const { return podman_ && (seconds == 0 || seconds == 10); }

// podman reports `/` for a container whose image names no working folder;
// beside an image that names one, `/` was asked for.
bool EngineChoices::choseWorkingDir(const std::string& folder, const docker::ContainerConfig* image) const {
    return podman_ && folder == "/" && (image == nullptr || image->WorkingDir.empty());
}

// shareable is written on docker, since another container may join it;
// podman makes every container's shareable.
bool EngineChoices::choseIpcMode(const std::string& mode) const {
    return mode == "private" || (podman_ && mode == "shareable");
}

bool EngineChoices::chosePidMode(const std::string& mode) const { return podman_ && mode == "private"; }

bool EngineChoices::choseUtsMode(const std::string& mode) const { return podman_ && mode == "private"; }

bool EngineChoices::choseRuntime(const std::string& runtime) const {
    return runtime == "runc" || (podman_ && isOneOf(runtime, {"oci", "crun"}));
}

// Plain json-file without options is what docker uses anyway. podman's own
// inspect names its default k8s-file, which its API reports as json-file.
bool EngineChoices::choseLogging(const docker::LoggingSettings& logging) const {
    if (!logging.Config.empty()) return false;
    return logging.Type.empty() || logging.Type == "json-file" || (podman_ && logging.Type == "k8s-file");
}

bool EngineChoices::choseShmSize(std::int64_t bytes) const {
    return bytes == (podman_ ? podmanShmSize : dockerShmSize);
}

bool EngineChoices::choseCpuShares(std::int64_t shares) const { return shares == engineCpuShares; }

bool EngineChoices::chosePidsLimit(std::int64_t limit) const { return podman_ && limit == podmanPidsLimit; }

bool EngineChoices::choseMemorySwappiness(std::int64_t swappiness) const { return podman_ && swappiness == 0; }

// With a memory limit and no swap limit the engine allows twice the memory.
bool EngineChoices::choseMemorySwap(std::int64_t memory, std::int64_t swap) const {
    return memory != 0 && swap % 2 == 0 && swap / 2 == memory;
}

}  // namespace compose
