// docker's outputs all the way to the compose file, as an export takes them:
// arbitrary `docker ps` output, inspection outputs and images' Configs
// (NUL-separated; an empty piece ends the inspections, and the Configs after
// it answer `docker image inspect` for the containers' image IDs in the order
// they are first seen) are listed, the images' defaults read, the document
// built and written. The text read back with libyaml must give every service
// under its container's name, and its image, environment entries (but those
// an engine adds itself, and a podman container's in byte order), ports,
// volumes and tmpfs paths byte for byte once "$$" reads as "$"; the settings
// of its Config that a container brought up from the file would not get from
// its image (or from podman's own choices) are there, byte for byte, and none
// it would get anyway; compose's
// own labels never are; nothing a joined network stack refuses stands beside
// it. The written text must also pass the writer's own round-trip check, and
// every number in it reads as a YAML integer or float.
#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base64_text.h"
#include "compose/document.h"
#include "compose/formats.h"
#include "compose/yaml/writer.h"
#include "docker/image_defaults.h"
#include "docker/listing.h"
#include "fuzz_input.h"
#include "libyaml_reader.h"
#include "replayed_docker.h"
#include "round_trip_check.h"
#include "yaml11_resolver.h"

namespace {

using compose::yaml::roundtrip::ParsedNode;

constexpr std::string_view kBinaryTag = "tag:yaml.org,2002:binary";
constexpr std::string_view kIntTag = "tag:yaml.org,2002:int";
constexpr std::string_view kFloatTag = "tag:yaml.org,2002:float";
constexpr std::string_view kComposeLabelPrefix = "com.docker.compose.";

std::string readScalar(const ParsedNode& node, std::string_view where) {
    if (node.kind != ParsedNode::Kind::Scalar) fuzzing::failWith(std::string(where) + " is no scalar");
    if (node.tag != kBinaryTag) return node.value;
    const std::optional<std::string> decoded = compose::yaml::roundtrip::decodeBase64(node.value);
    if (!decoded) fuzzing::failWith(std::string(where) + " holds bad Base64");
    return *decoded;
}

const ParsedNode* findValue(const ParsedNode& mapping, std::string_view key) {
    if (mapping.kind != ParsedNode::Kind::Mapping) fuzzing::failWith("a mapping was expected");
    for (std::size_t index = 0; index < mapping.keys.size(); ++index) {
        if (readScalar(mapping.keys[index], "a key") == key) return &mapping.items[index];
    }
    return nullptr;
}

// Compose's reading of a value: "$$" is one "$"; a lone "$" would be
// substituted, so it must not be there at all.
std::string readAsCompose(const std::string& text, std::string_view where) {
    std::string value;
    for (std::size_t at = 0; at < text.size(); ++at) {
        value += text[at];
        if (text[at] != '$') continue;
        if (at + 1 == text.size() || text[at + 1] != '$') {
            fuzzing::failWith(std::string(where) + " holds a lone $: " + fuzzing::showBytes(text));
        }
        ++at;
    }
    return value;
}

void checkList(const ParsedNode& service, std::string_view key, const std::vector<std::string>& expected,
               const std::string& serviceName) {
    const ParsedNode* list = findValue(service, key);
    const std::string where = serviceName + " " + std::string(key);
    if (!list) {
        if (!expected.empty()) fuzzing::failWith(where + " is missing");
        return;
    }
    if (list->kind != ParsedNode::Kind::Sequence || list->items.size() != expected.size()) {
        fuzzing::failWith(where + " does not hold " + std::to_string(expected.size()) + " entries");
    }
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const std::string read = readAsCompose(readScalar(list->items[index], where), where);
        if (read != expected[index]) {
            fuzzing::failWith(where + " entry " + fuzzing::showBytes(read) + " should be " + fuzzing::showBytes(expected[index]));
        }
    }
}

bool holds(const ParsedNode& service, std::string_view key) { return findValue(service, key) != nullptr; }

// A text of the Config: a container brought up from the file gets the
// file's value, else its image's (or its engine's own choice), and an empty
// value is the image's too. So a non-empty value is there exactly when it is
// neither the image's (the empty text when the image is unknown) nor the
// engine's, and then byte for byte.
void checkOwnText(const ParsedNode& service, std::string_view key, const std::string& value, const std::string& image,
                  const std::string& serviceName, bool enginesChoice = false) {
    const ParsedNode* written = findValue(service, key);
    const std::string where = serviceName + " " + std::string(key);
    const bool own = !value.empty() && value != image && !enginesChoice;
    if ((written != nullptr) != own) {
        fuzzing::failWith(where + (own ? " is missing: " : " is the image's or empty: ") + fuzzing::showBytes(value));
    }
    if (written && readAsCompose(readScalar(*written, where), where) != value) {
        fuzzing::failWith(where + " should be " + fuzzing::showBytes(value));
    }
}

// The entry point and command: the file's entry point, else the image's;
// the file's command, else none beside an entry point of the file's, else
// the image's. Neither is written where the image gives the same.
//
// An entry point printed as one text (podman 4) is cut at its blanks: words
// that are the image's entry point are the image's; one word, or none, is
// the container's own list unless the image's; several other words cannot be
// told from words holding blanks, and are left to the image.
std::optional<std::vector<std::string>> ownEntrypoint(const docker::ContainerConfig& config,
                                                      const docker::ContainerConfig& image) {
    if (!config.JoinedEntrypoint) {
        if (config.Entrypoint == image.Entrypoint) return std::nullopt;
        return config.Entrypoint;
    }
    std::vector<std::string> words;
    std::string_view rest = *config.JoinedEntrypoint;
    while (true) {
        const std::size_t blank = rest.find(' ');
        words.emplace_back(rest.substr(0, blank));
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    if (words == image.Entrypoint) return std::nullopt;
    if (words.size() > 1) return std::nullopt;
    if (words.front().empty()) {
        // No entry point: the image's when it has none (or an empty word).
        if (image.Entrypoint.empty() || image.Entrypoint == std::vector<std::string>{""}) return std::nullopt;
        return std::vector<std::string>{};
    }
    return words;
}

void checkEntrypointAndCommand(const ParsedNode& service, const docker::ContainerConfig& config,
                               const docker::ContainerConfig& image, const std::string& serviceName) {
    const std::optional<std::vector<std::string>> entrypoint = ownEntrypoint(config, image);
    const bool writesEntrypoint = entrypoint.has_value();
    if (holds(service, "entrypoint") != writesEntrypoint) {
        fuzzing::failWith(serviceName + ": entrypoint should be there exactly when it is not the image's");
    }
    if (writesEntrypoint) checkList(service, "entrypoint", *entrypoint, serviceName);
    const bool needsCommand = !config.Cmd.empty() && (writesEntrypoint || config.Cmd != image.Cmd);
    if (holds(service, "command") != needsCommand) {
        fuzzing::failWith(serviceName + ": command should be there exactly when the container would not get it "
                                        "(an entry point of the file's drops the image's command)");
    }
    if (needsCommand) checkList(service, "command", config.Cmd, serviceName);
}

// Labels compose sets come back when compose recreates the container, and
// an image's label comes with the image: every other label is written, as
// the container has it.
void checkLabels(const ParsedNode& service, const docker::ContainerConfig& config, const docker::ContainerConfig& image,
                 const std::string& serviceName) {
    std::map<std::string, std::string> expected;
    for (const auto& [key, value] : config.Labels) {
        const bool imageHasIt = std::find(image.Labels.begin(), image.Labels.end(), std::pair(key, value)) != image.Labels.end();
        if (!std::string_view(key).starts_with(kComposeLabelPrefix) && !imageHasIt) expected[key] = value;
    }
    const ParsedNode* labels = findValue(service, "labels");
    const std::string where = serviceName + " labels";
    if (!labels) {
        if (!expected.empty()) fuzzing::failWith(where + " are missing");
        return;
    }
    if (labels->kind != ParsedNode::Kind::Mapping || labels->keys.size() != expected.size()) {
        fuzzing::failWith(where + " do not hold " + std::to_string(expected.size()) + " labels");
    }
    for (std::size_t index = 0; index < labels->keys.size(); ++index) {
        const std::string key = readScalar(labels->keys[index], where);
        if (key.starts_with(kComposeLabelPrefix)) fuzzing::failWith(where + " hold compose's own " + fuzzing::showBytes(key));
        auto found = expected.find(key);
        if (found == expected.end()) fuzzing::failWith(where + " hold " + fuzzing::showBytes(key) + ", the image's or none");
        if (readAsCompose(readScalar(labels->items[index], where), where) != found->second) {
            fuzzing::failWith(where + " give " + fuzzing::showBytes(key) + " another value");
        }
    }
}

// podman marks every container it makes so; docker none.
bool isPodmans(const docker::Inspection& inspected) {
    return std::find(inspected.Env.begin(), inspected.Env.end(), "container=podman") != inspected.Env.end();
}

// The entries an engine adds by itself never reach the file: podman's mark,
// HOSTNAME set to the host name, and the TERM of a terminal (podman's even
// without one). podman does not keep the order, so its are sorted.
std::vector<std::string> usersEnvironment(const docker::Inspection& inspected) {
    const bool podman = isPodmans(inspected);
    const std::string hostname = inspected.Config ? inspected.Config->Hostname : std::string();
    const bool terminal = podman || (inspected.Config && inspected.Config->Tty);
    std::vector<std::string> entries;
    for (const std::string& entry : inspected.Env) {
        const bool added = entry == "container=podman" || (terminal && entry == "TERM=xterm") ||
                           (!hostname.empty() && entry == "HOSTNAME=" + hostname);
        if (!added) entries.push_back(entry);
    }
    if (podman) std::sort(entries.begin(), entries.end());
    return entries;
}

// What the container's Config brings into the file, measured against its
// image's defaults (an image whose defaults are unknown sets nothing).
void checkConfig(const ParsedNode& service, const docker::Container& container, const docker::ImageDefaults& defaults) {
    const docker::Inspection& inspected = container.Inspected;
    const std::string& name = container.Name;
    static const docker::ContainerConfig unknownImage;
    const docker::ContainerConfig* image = &unknownImage;
    if (auto found = defaults.find(inspected.ImageId.value_or(std::string())); inspected.ImageId && found != defaults.end()) {
        image = &found->second;
    }
    if (!inspected.Config) {
        for (const char* key : {"entrypoint", "command", "user", "working_dir", "stop_signal", "healthcheck", "labels"}) {
            if (holds(service, key)) fuzzing::failWith(name + " has " + key + " without a Config");
        }
        return;
    }
    const docker::ContainerConfig& config = *inspected.Config;
    checkEntrypointAndCommand(service, config, *image, name);
    checkOwnText(service, "user", config.User, image->User, name);
    // podman's own: the root folder where the image names none, and its
    // stop signal whatever the image's.
    const bool podman = isPodmans(inspected);
    checkOwnText(service, "working_dir", config.WorkingDir, image->WorkingDir, name,
                 podman && config.WorkingDir == "/" && image->WorkingDir.empty());
    checkOwnText(service, "stop_signal", config.StopSignal, image->StopSignal, name,
                 podman && (config.StopSignal == "15" || config.StopSignal == "SIGTERM"));
    const ParsedNode* healthcheck = findValue(service, "healthcheck");
    if ((healthcheck != nullptr) != (config.Healthcheck != image->Healthcheck)) {
        fuzzing::failWith(name + ": healthcheck should be there exactly when it is not the image's");
    }
    // ["NONE"] is docker's switched-off check.
    if (healthcheck && config.Healthcheck.Test == std::vector<std::string>{"NONE"}) {
        if (!holds(*healthcheck, "disable")) fuzzing::failWith(name + ": a switched-off healthcheck is not disabled");
    } else if (healthcheck) {
        checkList(*healthcheck, "test", config.Healthcheck.Test, name + " healthcheck");
    }
    checkLabels(service, config, *image, name);
}

void checkService(const ParsedNode& services, const docker::Container& container, const docker::ImageDefaults& defaults) {
    const ParsedNode* service = findValue(services, container.Name);
    if (!service) fuzzing::failWith("no service " + fuzzing::showBytes(container.Name));
    const ParsedNode* image = findValue(*service, "image");
    if (!image) fuzzing::failWith(container.Name + " has no image");
    // The listing cuts a digest off; the inspection's image keeps it.
    const std::string& expectedImage =
        container.Inspected.ConfigImage.find('@') != std::string::npos ? container.Inspected.ConfigImage : container.Image;
    const std::string readImage = readAsCompose(readScalar(*image, "image"), "image");
    if (readImage != expectedImage) {
        fuzzing::failWith("image " + fuzzing::showBytes(readImage) + " should be " + fuzzing::showBytes(expectedImage));
    }
    // A container read whole keeps its name; one read without those pieces
    // gets no name of its own.
    const ParsedNode* name = findValue(*service, "container_name");
    if (container.Inspected.ImageId.has_value() != (name != nullptr)) {
        fuzzing::failWith(container.Name + ": container_name should be there exactly when the image ID was read");
    }
    if (name && readAsCompose(readScalar(*name, "container_name"), "container_name") != container.Name) {
        fuzzing::failWith(container.Name + ": container_name is not the container's name");
    }
    // An output of the shorter template gives the file it always gave.
    if (!container.Inspected.ImageId) {
        static const std::set<std::string> shorterKeys = {"image",    "environment", "ports",   "restart",
                                                          "networks", "network_mode", "volumes", "tmpfs"};
        for (const ParsedNode& key : service->keys) {
            const std::string text = readScalar(key, "a key");
            if (!shorterKeys.contains(text)) fuzzing::failWith(container.Name + " has " + text + " without the image ID");
        }
    }
    // The engine refuses exposed ports, a host name and a domain name beside
    // another container's network stack.
    if (const ParsedNode* mode = findValue(*service, "network_mode")) {
        const std::string text = readScalar(*mode, "network_mode");
        if (text.starts_with("service:") || text.starts_with("container:")) {
            for (const char* key : {"expose", "hostname", "domainname"}) {
                if (holds(*service, key)) fuzzing::failWith(container.Name + " has " + key + " beside " + text);
            }
        }
    }
    if (container.Inspected.ImageId) checkConfig(*service, container, defaults);
    checkList(*service, "environment", usersEnvironment(container.Inspected), container.Name);
    std::vector<std::string> ports;
    for (const docker::PortBinding& binding : container.Inspected.Ports) ports.push_back(compose::formatPort(binding));
    checkList(*service, "ports", ports, container.Name);

    // Mounts on disk by destination; tmpfs storage in its own list, docker's
    // --tmpfs members first, each path once.
    std::vector<const docker::Mount*> onDisk;
    std::vector<std::string> tmpfs;
    std::set<std::string> tmpfsPaths;
    for (const docker::TmpfsMount& member : container.Inspected.Tmpfs) {
        if (tmpfsPaths.insert(member.Path).second) {
            tmpfs.push_back(member.Options.empty() ? member.Path : member.Path + ":" + member.Options);
        }
    }
    for (const docker::Mount& mount : container.Inspected.Mounts) {
        if (mount.Type != "tmpfs") {
            onDisk.push_back(&mount);
        } else if (tmpfsPaths.insert(mount.Destination).second) {
            tmpfs.push_back(mount.Destination);
        }
    }
    std::stable_sort(onDisk.begin(), onDisk.end(), [](const docker::Mount* left, const docker::Mount* right) {
        return left->Destination < right->Destination;
    });
    std::vector<std::string> volumes;
    for (const docker::Mount* mount : onDisk) volumes.push_back(compose::formatMount(*mount));
    checkList(*service, "volumes", volumes, container.Name);
    checkList(*service, "tmpfs", tmpfs, container.Name);
}

// Every number the document holds is one a YAML 1.1 reader types as a
// number; the round-trip check has already seen it come back plain with the
// very same digits.
void checkNumbers(const compose::yaml::Node& node, const compose::yaml::roundtrip::Yaml11Resolver& resolver) {
    switch (node.kind()) {
        case compose::yaml::Node::Kind::Number: {
            const std::string_view tag = resolver.resolvePlain(node.textValue());
            if (tag != kIntTag && tag != kFloatTag) fuzzing::failWith("number " + node.textValue() + " reads as " + std::string(tag));
            break;
        }
        case compose::yaml::Node::Kind::List:
            for (const compose::yaml::Node& item : node.items()) checkNumbers(item, resolver);
            break;
        case compose::yaml::Node::Kind::Mapping:
            for (const auto& pair : node.pairs()) checkNumbers(pair.second, resolver);
            break;
        default: break;
    }
}

// docker prints one line per inspection and per image.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// An image ID docker's answer line "ID CONFIG" keeps whole.
bool isPlainId(const std::string& id) {
    return std::none_of(id.begin(), id.end(), [](char c) { return c == ' ' || c == '\r' || c == '\n'; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const compose::yaml::roundtrip::Yaml11Resolver resolver;

    std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    std::vector<std::string> inspections;
    std::vector<std::string> imageConfigs;
    bool atImages = false;
    for (std::size_t index = 1; index < pieces.size(); ++index) {
        if (!atImages && pieces[index].empty()) {
            atImages = true;
            continue;
        }
        (atImages ? imageConfigs : inspections).push_back(firstLine(pieces[index]));
    }
    fuzzing::ReplayedDocker docker(pieces[0], inspections);
    const docker::ListResult listed = docker::listContainers(docker.runner(), [](const std::string&) {});
    if (listed.error) return 0;

    // The export's own steps: the images' defaults, then the document.
    const std::vector<std::string> imageIds = docker::imageIdsOf(listed.containers);
    for (const docker::Container& container : listed.containers) {
        const std::optional<std::string>& id = container.Inspected.ImageId;
        // Every image a container runs is asked for, but for an ID with a
        // NUL byte, which no process can be handed.
        if (id && !id->empty() && id->find('\0') == std::string::npos &&
            std::find(imageIds.begin(), imageIds.end(), *id) == imageIds.end()) {
            fuzzing::failWith("the image " + fuzzing::showBytes(*id) + " of " + container.Name + " is not asked for");
        }
    }
    bool answersAll = imageConfigs.size() >= imageIds.size();
    for (std::size_t index = 0; index < imageIds.size() && index < imageConfigs.size(); ++index) {
        docker.giveImageConfig(imageIds[index], imageConfigs[index]);
        answersAll = answersAll && isPlainId(imageIds[index]) && imageConfigs[index].find('\r') == std::string::npos &&
                     nlohmann::json::accept(imageConfigs[index]);
    }
    const docker::ImageDefaults defaults = docker::readImageDefaults(docker.runner(), imageIds);
    // A docker that answers each image in a well-formed line makes every
    // image's defaults known.
    if (answersAll && defaults.size() != imageIds.size()) {
        fuzzing::failWith("docker answered all " + std::to_string(imageIds.size()) + " images, defaults are known for " +
                          std::to_string(defaults.size()));
    }

    const compose::yaml::Node document = compose::buildComposeDocument(listed.containers, defaults).document;
    checkNumbers(document, resolver);
    const std::string written = compose::yaml::writeDocument(document);

    compose::yaml::roundtrip::RoundTripStats stats;
    const auto faults = compose::yaml::roundtrip::checkRoundTrip(document, written, resolver, stats);
    if (!faults.empty()) fuzzing::failWith(compose::yaml::roundtrip::describeRoundTripFailure(faults, written));

    const compose::yaml::roundtrip::ParsedStream stream = compose::yaml::roundtrip::readYamlStream(written);
    if (stream.error || !stream.root) fuzzing::failWith("unreadable compose file: " + stream.error.value_or("empty"));
    const ParsedNode* services = findValue(*stream.root, "services");
    if (!services) fuzzing::failWith("no services");

    // A later container of the same name replaces the earlier one.
    std::map<std::string, const docker::Container*> byName;
    for (const docker::Container& container : listed.containers) byName[container.Name] = &container;
    for (const auto& [name, container] : byName) checkService(*services, *container, defaults);
    return 0;
}
