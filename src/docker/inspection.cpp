#include "docker/inspection.h"

#include <nlohmann/json.hpp>

#include "docker/json_extractors.h"
#include "docker/json_value_end.h"

namespace docker {

namespace {

struct ParsedValue {
    nlohmann::ordered_json value;
    std::optional<std::string> error;
};

ParsedValue parseJSONValue(std::string_view text) {
    try {
        return {nlohmann::ordered_json::parse(text.begin(), text.end()), std::nullopt};
    } catch (const nlohmann::ordered_json::exception& failure) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the
        // rest says what was wrong and where.
        std::string_view message = failure.what();
        if (message.starts_with('[')) {
            std::size_t tagEnd = message.find("] ");
            if (tagEnd != std::string_view::npos) message.remove_prefix(tagEnd + 2);
        }
        return {nullptr, std::string(message)};
    }
}

struct JSONPiece {
    const char* name;
    void (*store)(const nlohmann::ordered_json& value, InspectionDetails& details);
};

constexpr JSONPiece jsonPieces[] = {
    {"environment", [](const nlohmann::ordered_json& value, InspectionDetails& details) {
         details.Env = parseJSONStringArray(value);
     }},
    {"networks", [](const nlohmann::ordered_json& value, InspectionDetails& details) {
         details.Networks = parseJSONNetworkNames(value);
     }},
    {"volumes", [](const nlohmann::ordered_json& value, InspectionDetails& details) {
         details.Volumes = parseJSONVolumeMounts(value);
     }},
    {"ports", [](const nlohmann::ordered_json& value, InspectionDetails& details) {
         details.Ports = parseJSONPorts(value);
     }},
};

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

InspectResult failReading(const char* pieceName, const std::string& reason) {
    return {{}, "unreadable docker inspect output: " + std::string(pieceName) + ": " + reason};
}

std::string_view removeQuoteRuns(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

}  // namespace

InspectResult readInspectionOutput(std::string_view output) {
    InspectResult result;
    std::size_t position = 0;
    for (const JSONPiece& piece : jsonPieces) {
        while (position < output.size() && output[position] == ' ') ++position;
        if (position == output.size() || isLineBreak(output[position])) return result;

        JSONValueExtent extent = findJSONValueEnd(output, position);
        if (extent.error) return failReading(piece.name, *extent.error);
        ParsedValue parsed = parseJSONValue(output.substr(position, extent.end - position));
        if (parsed.error) return failReading(piece.name, *parsed.error);
        piece.store(parsed.value, result.details);
        position = extent.end;
    }

    // The policy begins after the one blank that follows the last value and
    // ends before the next blank or line break, so docker's final line feed
    // never becomes part of it.
    if (position < output.size() && output[position] == ' ') ++position;
    std::size_t end = output.find_first_of(" \r\n", position);
    if (end == std::string_view::npos) end = output.size();
    result.details.RestartPolicy = std::string(removeQuoteRuns(output.substr(position, end - position)));
    return result;
}

InspectResult inspectContainer(const DockerRunner& runDocker, const std::string& containerID) {
    RunResult run = runDocker({"inspect", "--format", inspectionTemplate, containerID});
    if (run.error) return {{}, run.error};
    return readInspectionOutput(run.output);
}

}  // namespace docker
