// docker's outputs all the way to the compose file: arbitrary `docker ps`
// output and inspection outputs (NUL-separated) are listed, built into the
// document and written; the text read back with libyaml must give every
// service under its container's name, and its image, environment entries,
// ports, volumes and tmpfs paths byte for byte once "$$" reads as "$". The
// written text must also pass the writer's own round-trip check.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base64_text.h"
#include "compose/document.h"
#include "compose/formats.h"
#include "compose/yaml/writer.h"
#include "docker/listing.h"
#include "fuzz_input.h"
#include "libyaml_reader.h"
#include "replayed_docker.h"
#include "round_trip_check.h"
#include "yaml11_resolver.h"

namespace {

using compose::yaml::roundtrip::ParsedNode;

constexpr std::string_view kBinaryTag = "tag:yaml.org,2002:binary";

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

void checkService(const ParsedNode& services, const docker::Container& container) {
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
    checkList(*service, "environment", container.Inspected.Env, container.Name);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const compose::yaml::roundtrip::Yaml11Resolver resolver;

    std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    std::vector<std::string> inspections;
    // docker prints one line per inspection.
    for (std::size_t index = 1; index < pieces.size(); ++index) inspections.push_back(pieces[index].substr(0, pieces[index].find('\n')));
    fuzzing::ReplayedDocker docker(pieces[0], inspections);
    const docker::ListResult listed = docker::listContainers(docker.runner(), [](const std::string&) {});
    if (listed.error) return 0;

    const compose::yaml::Node document = compose::buildComposeDocument(listed.containers, {});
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
    for (const auto& [name, container] : byName) checkService(*services, *container);
    return 0;
}
