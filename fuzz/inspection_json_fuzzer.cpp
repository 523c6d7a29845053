// Well-formed JSON values, printed as docker prints them and put together as
// the inspection template does, must be cut exactly at each value's end:
// every record field comes out as the values say, whatever blanks, brackets
// and quotes their strings hold. The input is up to four JSON texts (a text
// that is no JSON stands for a JSON string of its bytes), a restart policy
// and a byte of layout choices, separated by NUL bytes.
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

std::string textMember(const Json& object, const char* key) {
    auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// What docker's values mean for the record.
docker::InspectionDetails describe(const std::vector<Json>& values, const std::string& policy) {
    docker::InspectionDetails details;
    if (values.size() > 0 && values[0].is_array()) {
        for (const Json& element : values[0]) {
            if (element.is_string()) details.Env.push_back(element.get<std::string>());
        }
    }
    if (values.size() > 1 && values[1].is_object()) {
        for (const auto& member : values[1].items()) details.Networks.push_back(member.key());
    }
    if (values.size() > 2 && values[2].is_array()) {
        for (const Json& element : values[2]) {
            if (!element.is_object()) continue;
            auto destination = element.find("Destination");
            if (destination == element.end() || !destination->is_string()) continue;
            auto readWrite = element.find("RW");
            details.Volumes.push_back({textMember(element, "Type"), textMember(element, "Name"),
                                       textMember(element, "Source"), destination->get<std::string>(),
                                       readWrite != element.end() && readWrite->is_boolean() && !readWrite->get<bool>()});
        }
    }
    if (values.size() > 3 && values[3].is_object()) {
        for (const auto& member : values[3].items()) {
            if (!member.value().is_array()) continue;
            for (const Json& binding : member.value()) {
                if (binding.is_object()) {
                    details.Ports.push_back({member.key(), textMember(binding, "HostIp"), textMember(binding, "HostPort")});
                }
            }
        }
    }
    if (values.size() == 4) {
        std::size_t first = policy.find_first_not_of('"');
        std::size_t last = policy.find_last_not_of('"');
        if (first != std::string::npos) details.RestartPolicy = policy.substr(first, last - first + 1);
    }
    return details;
}

std::string describeDetails(const docker::InspectionDetails& details) {
    Json shown = Json::object();
    shown["env"] = details.Env;
    shown["networks"] = details.Networks;
    for (const docker::Mount& mount : details.Volumes) {
        shown["volumes"].push_back({mount.Type, mount.Name, mount.Source, mount.Destination, mount.ReadOnly});
    }
    for (const docker::PortBinding& port : details.Ports) {
        shown["ports"].push_back({port.ContainerPort, port.HostIp, port.HostPort});
    }
    shown["restart"] = details.RestartPolicy;
    return shown.dump(-1, ' ', true, Json::error_handler_t::replace);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    pieces.resize(6);
    const unsigned layout = pieces[5].empty() ? 0 : static_cast<unsigned char>(pieces[5][0]);
    const bool ensureAscii = layout & 1;
    // Half the time all four values; otherwise the output ends early.
    const std::size_t valuesWritten = (layout >> 1) % 8 < 4 ? 4 : (layout >> 1) % 4;
    const bool endWithLineFeed = (layout & 0x80) == 0;

    std::string policy;
    for (char c : pieces[4]) {
        if (c != ' ' && c != '\r' && c != '\n') policy += c;
    }

    std::string output;
    std::vector<Json> values;
    for (std::size_t index = 0; index < valuesWritten; ++index) {
        // Printed once, then read back, so the expectation holds the value
        // exactly as written (invalid UTF-8 in a string becomes U+FFFD).
        const std::string printed =
            readValue(pieces[index]).dump(-1, ' ', ensureAscii, Json::error_handler_t::replace);
        values.push_back(Json::parse(printed));
        // Blanks before a value are skipped: up to two before the first, one
        // to three before the others.
        output.append((index == 0 ? 0 : 1) + ((layout >> (4 + index % 3)) & 1) + ((layout >> 6) & 1), ' ');
        output += printed;
    }
    if (valuesWritten == 4) output += " " + policy;
    if (endWithLineFeed) output += "\n";

    const docker::InspectResult result = docker::readInspectionOutput(output);
    if (result.error) fuzzing::failWith("valid output " + fuzzing::showBytes(output) + " failed: " + *result.error);
    const docker::InspectionDetails expected = describe(values, policy);
    if (result.details != expected) {
        fuzzing::failWith("output " + fuzzing::showBytes(output) + "\nread as  " + describeDetails(result.details) +
                          "\nexpected " + describeDetails(expected));
    }
    return 0;
}
