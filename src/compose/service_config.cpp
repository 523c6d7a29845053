#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/formats.h"
#include "compose/service.h"

namespace compose {
namespace {

using yaml::Node;

constexpr std::string_view composeLabelPrefix = "com.docker.compose.";
constexpr const char* dependsOnLabel = "com.docker.compose.depends_on";

// A text the container set itself, when it is not empty.
void setOwnText(Node& config, const char* key, const std::string& value, bool differs) {
    if (!value.empty() && differs) config.set(key, Node::text(escapeDollars(value)));
}

// A duration in nanoseconds, when it has a compose form.
void setDuration(Node& mapping, const char* key, std::int64_t nanoseconds) {
    if (nanoseconds > 0) mapping.set(key, Node::text(formatDuration(static_cast<std::uint64_t>(nanoseconds))));
}

Node healthcheckOf(const docker::HealthcheckSettings& healthcheck) {
    Node node = Node::mapping();
    // ["NONE"] is how docker keeps an image's health check switched off.
    if (healthcheck.Test == std::vector<std::string>{"NONE"}) {
        node.set("disable", Node::boolean(true));
        return node;
    }
    // Timings given without a test (--health-interval alone) keep no test:
    // compose refuses an empty one, and the engine then runs none.
    if (!healthcheck.Test.empty()) node.set("test", listOfEscaped(healthcheck.Test));
    setDuration(node, "interval", healthcheck.Interval);
    setDuration(node, "timeout", healthcheck.Timeout);
    setDuration(node, "start_period", healthcheck.StartPeriod);
    setDuration(node, "start_interval", healthcheck.StartInterval);
    if (healthcheck.Retries != 0) node.set("retries", Node::number(healthcheck.Retries));
    return node;
}

// Labels compose sets itself come back when it recreates the container, and
// the image's come with the image.
Node ownLabels(const docker::ContainerConfig& config, const ImageComparison& image) {
    Node labels = Node::mapping();
    for (const auto& [key, value] : config.Labels) {
        if (std::string_view(key).starts_with(composeLabelPrefix) || image.imageHasLabel(key, value)) continue;
        labels.set(key, Node::text(escapeDollars(value)));
    }
    return labels;
}

// A container on another container's network stack: the engine copies that
// container's host and domain name into its Config, and refuses exposed
// ports beside such a mode.
bool joinsAnotherNetwork(const docker::Inspection& inspected) {
    return docker::joinedContainerId(inspected.NetworkMode).has_value();
}

// The engine refuses a hostname beside a network or UTS namespace it does
// not own.
bool keepsHostname(const ServiceContext& context) {
    const docker::Container& container = context.container;
    const docker::Inspection& inspected = container.Inspected;
    if (context.engine.choseHostname(inspected.Config->Hostname, container.ID)) return false;
    if (inspected.NetworkMode == "host" || joinsAnotherNetwork(inspected)) return false;
    return !(inspected.Host && inspected.Host->UTSMode == "host");
}

// Ports the container exposes beyond its image; a published port is exposed
// by its `ports` entry already.
Node exposedPorts(const ServiceContext& context) {
    const docker::Inspection& inspected = context.container.Inspected;
    if (joinsAnotherNetwork(inspected)) return Node::list();
    Node expose = Node::list();
    if (inspected.Config->ExposedPorts.empty()) return expose;
    // A port range makes tens of thousands of ports, each published and so
    // exposed: docker prints them in key order, and then one walk beside the
    // bindings finds those; ports in another order are looked up.
    std::vector<std::string_view> exposedAnyway;
    exposedAnyway.reserve(inspected.Ports.size());
    for (const docker::PortBinding& binding : inspected.Ports) exposedAnyway.push_back(binding.ContainerPort);
    if (context.imageDefaults != nullptr) {
        exposedAnyway.insert(exposedAnyway.end(), context.imageDefaults->ExposedPorts.begin(),
                             context.imageDefaults->ExposedPorts.end());
    }
    if (!std::is_sorted(exposedAnyway.begin(), exposedAnyway.end())) std::sort(exposedAnyway.begin(), exposedAnyway.end());
    const std::vector<std::string>& exposed = inspected.Config->ExposedPorts;
    const bool inOrder = std::is_sorted(exposed.begin(), exposed.end());
    auto next = exposedAnyway.begin();
    for (const std::string& port : exposed) {
        if (inOrder) {
            while (next != exposedAnyway.end() && *next < port) ++next;
        } else {
            next = std::lower_bound(exposedAnyway.begin(), exposedAnyway.end(), port);
        }
        if (next == exposedAnyway.end() || *next != port) expose.append(Node::text(escapeDollars(formatExposedPort(port))));
    }
    return expose;
}

// Newer compose keeps a service's dependencies in a label, as
// "SERVICE:CONDITION:RESTART" entries separated by commas. A dependency on a
// compose service becomes one on each of its containers in the file.
Node dependencies(const ServiceContext& context) {
    Node dependsOn = Node::mapping();
    for (const auto& [key, value] : context.container.Inspected.Config->Labels) {
        if (key != dependsOnLabel) continue;
        std::string_view entries = value;
        while (!entries.empty()) {
            std::string_view entry = entries.substr(0, entries.find(','));
            entries.remove_prefix(std::min(entries.size(), entry.size() + 1));
            std::string_view service = entry.substr(0, entry.find(':'));
            std::string_view rest = entry.substr(std::min(entry.size(), service.size() + 1));
            std::string_view condition = rest.substr(0, rest.find(':'));
            std::string_view restart = rest.substr(std::min(rest.size(), condition.size() + 1));

            const std::vector<std::string>* containers = context.stack.containersOfComposeService(std::string(service));
            if (containers == nullptr) continue;
            Node dependency = Node::mapping();
            // compose requires a condition beside restart; without one it
            // means the one of its short form.
            if (condition.empty()) condition = "service_started";
            dependency.set("condition", Node::text(escapeDollars(condition)));
            if (restart == "true") dependency.set("restart", Node::boolean(true));
            for (const std::string& name : *containers) dependsOn.set(name, dependency);
        }
    }
    return dependsOn;
}

// The entry point the container was given beyond its image's, or none. An
// entry point printed as one text (podman 4) is the image's when the image's
// words joined by blanks give that text; otherwise it is the container's own
// only when it holds no blank: a text of several words cannot be split back
// exactly, and the file then leaves the entry point to the image rather
// than write a wrong one.
std::optional<std::vector<std::string>> ownEntrypoint(const docker::ContainerConfig& config,
                                                      const ImageComparison& image) {
    if (!config.JoinedEntrypoint) {
        if (!image.differs(&docker::ContainerConfig::Entrypoint)) return std::nullopt;
        return config.Entrypoint;
    }
    const std::string& joined = *config.JoinedEntrypoint;
    const std::vector<std::string>& imageWords = image.imageConfig().Entrypoint;
    std::string imageJoined;
    for (std::size_t index = 0; index < imageWords.size(); ++index) {
        if (index > 0) imageJoined += ' ';
        imageJoined += imageWords[index];
    }
    if (joined == imageJoined || joined.find(' ') != std::string::npos) return std::nullopt;
    if (joined.empty()) return std::vector<std::string>{};
    return std::vector<std::string>{joined};
}

}  // namespace

void addConfigKeys(ServiceDraft& service, const ServiceContext& context) {
    const docker::Container& container = context.container;
    // Without the whole-container pieces nothing of this family is known.
    if (!container.Inspected.ImageId) return;
    Node& node = service.config;
    // The recreated container keeps its name, so exporting it again gives
    // the same services.
    node.set("container_name", Node::text(escapeDollars(container.Name)));

    if (!container.Inspected.Config) return;
    const docker::ContainerConfig& config = *container.Inspected.Config;
    const ImageComparison image(config, context.imageDefaults);

    const std::optional<std::vector<std::string>> entrypoint = ownEntrypoint(config, image);
    if (entrypoint) node.set("entrypoint", listOfEscaped(*entrypoint));
    // The engine inherits the image's command only while the entry point is
    // the image's.
    if (!config.Cmd.empty() && (entrypoint || image.differs(&docker::ContainerConfig::Cmd))) {
        node.set("command", listOfEscaped(config.Cmd));
    }
    const EngineChoices& engine = context.engine;
    setOwnText(node, "user", config.User, image.differs(&docker::ContainerConfig::User));
    setOwnText(node, "working_dir", config.WorkingDir,
               image.differs(&docker::ContainerConfig::WorkingDir) &&
                   !engine.choseWorkingDir(config.WorkingDir, context.imageDefaults));
    setOwnText(node, "stop_signal", config.StopSignal,
               image.differs(&docker::ContainerConfig::StopSignal) && !engine.choseStopSignal(config.StopSignal));
    // A negative timeout (wait without end) has no compose form.
    if (config.StopTimeout && *config.StopTimeout >= 0 && !engine.choseStopTimeout(*config.StopTimeout)) {
        node.set("stop_grace_period",
                 Node::text(formatDurationOfSeconds(static_cast<std::uint64_t>(*config.StopTimeout))));
    }
    if (image.differs(&docker::ContainerConfig::Healthcheck)) node.set("healthcheck", healthcheckOf(config.Healthcheck));

    if (Node labels = ownLabels(config, image); !labels.pairs().empty()) node.set("labels", std::move(labels));
    if (keepsHostname(context)) node.set("hostname", Node::text(escapeDollars(config.Hostname)));
    if (!config.Domainname.empty() && !joinsAnotherNetwork(container.Inspected)) {
        node.set("domainname", Node::text(escapeDollars(config.Domainname)));
    }
    if (config.Tty) node.set("tty", Node::boolean(true));
    if (config.OpenStdin) node.set("stdin_open", Node::boolean(true));
    if (Node expose = exposedPorts(context); !expose.items().empty()) node.set("expose", std::move(expose));
    if (!config.MacAddress.empty()) node.set("mac_address", Node::text(escapeDollars(config.MacAddress)));
    if (Node dependsOn = dependencies(context); !dependsOn.pairs().empty()) node.set("depends_on", std::move(dependsOn));
}

}  // namespace compose
