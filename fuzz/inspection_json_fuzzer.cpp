// Well-formed JSON values, printed as docker prints them and put together as
// the inspection template does, must be cut exactly at each value's end:
// every record field comes out as the values say, whatever blanks, brackets
// and quotes their strings hold. The input, NUL-separated: four JSON texts,
// a restart policy, a byte of layout choices, a retry count and three more
// JSON texts (a text that is no JSON stands for a JSON string of its bytes).
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "docker/inspection.h"
#include "docker/json_value_end.h"
#include "fuzz_input.h"

namespace {

using Json = nlohmann::ordered_json;

std::size_t measureDepth(const Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const Json& element : value) deepest = std::max(deepest, measureDepth(element));
        return deepest + 1;
    }
    return 0;
}

Json readValue(const std::string& text) {
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) value = text;
    // Deeper nesting is refused on purpose; that is the raw target's concern.
    if (measureDepth(value) > docker::maxJSONNesting) value = nullptr;
    return value;
}

std::string readTextMember(const Json& object, const char* key) {
    auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

std::string readText(const Json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// The strings of an array member; none when it is missing or no array.
std::vector<std::string> readTexts(const Json& object, const char* key) {
    std::vector<std::string> texts;
    auto member = object.find(key);
    if (member == object.end() || !member->is_array()) return texts;
    for (const Json& element : *member) {
        if (element.is_string()) texts.push_back(element.get<std::string>());
    }
    return texts;
}

// Decimal digits only; anything else, and a count past 64 bits, counts as 0.
std::uint64_t readCount(const std::string& word) {
    std::uint64_t count = 0;
    if (word.find_first_not_of("0123456789") != std::string::npos) return 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), count);
    return failure == std::errc() && end == word.data() + word.size() ? count : 0;
}

// The texts of the template in order: four JSON values, the restart policy,
// the retry count, three JSON values.
struct Pieces {
    std::vector<Json> values;  // those written, in template order (at most seven)
    std::string policy;
    std::string retryCount;
    std::size_t written = 0;  // how many of the nine pieces
};

// What docker's values mean for the record.
docker::Inspection describe(const Pieces& pieces) {
    docker::Inspection details;
    auto value = [&](std::size_t index) -> const Json* {
        return index < pieces.values.size() ? &pieces.values[index] : nullptr;
    };
    if (const Json* env = value(0); env && env->is_array()) {
        for (const Json& element : *env) {
            if (element.is_string()) details.Env.push_back(element.get<std::string>());
        }
    }
    if (const Json* networks = value(1); networks && networks->is_object()) {
        for (const auto& member : networks->items()) {
            docker::NetworkEndpoint& endpoint = details.Networks.emplace_back(docker::NetworkEndpoint{member.key()});
            if (!member.value().is_object()) continue;
            endpoint.Aliases = readTexts(member.value(), "Aliases");
            endpoint.Links = readTexts(member.value(), "Links");
            auto addresses = member.value().find("IPAMConfig");
            if (addresses != member.value().end() && addresses->is_object()) {
                endpoint.IPAMConfig = {readTextMember(*addresses, "IPv4Address"), readTextMember(*addresses, "IPv6Address")};
            }
        }
    }
    if (const Json* mounts = value(2); mounts && mounts->is_array()) {
        for (const Json& element : *mounts) {
            if (!element.is_object()) continue;
            auto destination = element.find("Destination");
            if (destination == element.end() || !destination->is_string()) continue;
            auto readWrite = element.find("RW");
            details.Mounts.push_back({readTextMember(element, "Type"), readTextMember(element, "Name"),
                                       readTextMember(element, "Source"), destination->get<std::string>(),
                                       readWrite != element.end() && readWrite->is_boolean() && !readWrite->get<bool>(),
                                       readTextMember(element, "Propagation")});
        }
    }
    if (const Json* ports = value(3); ports && ports->is_object()) {
        for (const auto& member : ports->items()) {
            if (!member.value().is_array()) continue;
            for (const Json& binding : member.value()) {
                if (binding.is_object()) {
                    details.Ports.push_back({member.key(), readTextMember(binding, "HostIp"), readTextMember(binding, "HostPort")});
                }
            }
        }
    }
    if (pieces.written >= 5) {
        const std::size_t first = pieces.policy.find_first_not_of('"');
        const std::size_t last = pieces.policy.find_last_not_of('"');
        if (first != std::string::npos) details.RestartPolicy = pieces.policy.substr(first, last - first + 1);
    }
    if (pieces.written >= 6) details.MaximumRetryCount = readCount(pieces.retryCount);
    if (const Json* tmpfs = value(4); tmpfs && tmpfs->is_object()) {
        for (const auto& member : tmpfs->items()) details.Tmpfs.push_back({member.key(), readText(member.value())});
    }
    if (const Json* mode = value(5)) details.NetworkMode = readText(*mode);
    if (const Json* image = value(6)) details.ConfigImage = readText(*image);
    return details;
}

std::string describeDetails(const docker::Inspection& details) {
    Json shown = Json::object();
    shown["env"] = details.Env;
    for (const docker::NetworkEndpoint& endpoint : details.Networks) {
        shown["networks"].push_back({endpoint.Name, endpoint.Aliases, endpoint.Links, endpoint.IPAMConfig.IPv4Address,
                                     endpoint.IPAMConfig.IPv6Address});
    }
    for (const docker::Mount& mount : details.Mounts) {
        shown["volumes"].push_back({mount.Type, mount.Name, mount.Source, mount.Destination, mount.ReadOnly, mount.Propagation});
    }
    for (const docker::PortBinding& port : details.Ports) {
        shown["ports"].push_back({port.ContainerPort, port.HostIp, port.HostPort});
    }
    shown["restart"] = details.RestartPolicy;
    shown["retries"] = details.MaximumRetryCount;
    for (const docker::TmpfsMount& tmpfs : details.Tmpfs) shown["tmpfs"].push_back({tmpfs.Path, tmpfs.Options});
    shown["network mode"] = details.NetworkMode;
    shown["image"] = details.ConfigImage;
    return shown.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string removeBreaksAndBlanks(const std::string& text) {
    std::string word;
    for (char c : text) {
        if (c != ' ' && c != '\r' && c != '\n') word += c;
    }
    return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> texts = fuzzing::splitAtNul(data, size);
    texts.resize(10);
    // texts: four JSON values, policy, layout byte, retry count, three JSON values.
    const unsigned layout = texts[5].empty() ? 0 : static_cast<unsigned char>(texts[5][0]);
    const bool ensureAscii = layout & 1;
    const bool endWithLineFeed = (layout & 0x80) == 0;

    Pieces pieces;
    // Half the time all nine pieces; otherwise the output ends early.
    pieces.written = (layout >> 1) % 16 < 8 ? 9 : (layout >> 1) % 9;
    pieces.policy = removeBreaksAndBlanks(texts[4]);
    pieces.retryCount = removeBreaksAndBlanks(texts[6]);
    const std::size_t jsonTexts[] = {0, 1, 2, 3, 7, 8, 9};

    std::string output;
    for (std::size_t piece = 0; piece < pieces.written; ++piece) {
        if (piece == 4) {
            output += " " + pieces.policy;
            continue;
        }
        if (piece == 5) {
            output += " " + pieces.retryCount;
            continue;
        }
        const std::size_t valueIndex = piece < 4 ? piece : piece - 2;
        // Printed once, then read back, so the expectation holds the value
        // exactly as written (invalid UTF-8 in a string becomes U+FFFD).
        const std::string printed =
            readValue(texts[jsonTexts[valueIndex]]).dump(-1, ' ', ensureAscii, Json::error_handler_t::replace);
        pieces.values.push_back(Json::parse(printed));
        // Blanks before a value are skipped: up to two before the first, one
        // to three before the others.
        output.append((piece == 0 ? 0 : 1) + ((layout >> (4 + piece % 3)) & 1) + ((layout >> 6) & 1), ' ');
        output += printed;
    }
    if (endWithLineFeed) output += "\n";

    const docker::InspectResult result = docker::readInspectionOutput(output);
    if (result.error) fuzzing::failWith("valid output " + fuzzing::showBytes(output) + " failed: " + *result.error);
    const docker::Inspection expected = describe(pieces);
    if (result.inspection != expected) {
        fuzzing::failWith("output " + fuzzing::showBytes(output) + "\nread as  " + describeDetails(result.inspection) +
                          "\nexpected " + describeDetails(expected));
    }
    return 0;
}
