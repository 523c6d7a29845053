#include "docker/inspection.h"

#include <limits>
#include <span>

#include "docker/json_extractors.h"
#include "docker/json_value_end.h"

namespace docker {

namespace {

// Reads one JSON value into the inspection, or says why it is not JSON.
using PieceStore = std::optional<std::string> (*)(std::string_view json, Inspection& inspection);

struct JSONPiece {
    const char* name;
    PieceStore store;
};

template <typename T>
std::optional<std::string> storeReading(JSONReading<T> reading, T& field) {
    if (!reading.error) field = std::move(reading.value);
    return std::move(reading.error);
}

constexpr JSONPiece leadingPieces[] = {
    {"environment", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONStringArray(json), inspection.Env);
     }},
    {"networks", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONNetworks(json), inspection.Networks);
     }},
    {"volumes", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONVolumeMounts(json), inspection.Mounts);
     }},
    {"ports", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONPorts(json), inspection.Ports);
     }},
};

constexpr JSONPiece trailingPieces[] = {
    {"tmpfs", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONTmpfs(json), inspection.Tmpfs);
     }},
    {"network mode", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONText(json), inspection.NetworkMode);
     }},
    {"image", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONText(json), inspection.ConfigImage);
     }},
    // Reaching this piece is what tells an output of the whole container.
    {"image ID", [](std::string_view json, Inspection& inspection) {
         JSONReading<std::string> reading = parseJSONText(json);
         if (!reading.error) inspection.ImageId = std::move(reading.value);
         return reading.error;
     }},
    {"config", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONConfig(json), inspection.Config);
     }},
    {"host config", [](std::string_view json, Inspection& inspection) {
         return storeReading(parseJSONHostConfig(json), inspection.Host);
     }},
};

bool isLineBreak(char c) {
    return c == '\n' || c == '\r';
}

std::string unreadable(const char* pieceName, const std::string& reason) {
    return "unreadable docker inspect output: " + std::string(pieceName) + ": " + reason;
}

std::string_view removeQuoteRuns(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

// Decimal digits only; anything else, and a count beyond any docker keeps,
// is no count.
std::uint64_t readRetryCount(std::string_view text) {
    std::uint64_t count = 0;
    if (text.empty()) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (count > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return 0;
        count = count * 10 + digit;
    }
    return count;
}

// Walks the output piece by piece. Each read gives false once the output
// has ended (a line break or its end where the piece would begin).
class PieceCursor {
public:
    explicit PieceCursor(std::string_view output) : output_(output) {}

    // Reads the JSON values in order into the inspection. Blanks before a value
    // are skipped.
    bool readJSONPieces(std::span<const JSONPiece> pieces, Inspection& inspection,
                        std::optional<std::string>& error) {
        for (const JSONPiece& piece : pieces) {
            while (position_ < output_.size() && output_[position_] == ' ') ++position_;
            if (hasEnded()) return false;

            JSONValueExtent extent = findJSONValueEnd(output_, position_);
            if (extent.error) {
                error = unreadable(piece.name, *extent.error);
                return false;
            }
            if (auto reason = piece.store(output_.substr(position_, extent.end - position_), inspection)) {
                error = unreadable(piece.name, *reason);
                return false;
            }
            position_ = extent.end;
        }
        return true;
    }

    // The plain piece after one blank, up to the next blank or line break, so
    // docker's final line feed never becomes part of it. At a line break or
    // the end nothing is left to read after it.
    std::string_view readWord() {
        if (position_ < output_.size() && output_[position_] == ' ') ++position_;
        std::size_t end = output_.find_first_of(" \r\n", position_);
        if (end == std::string_view::npos) end = output_.size();
        std::string_view word = output_.substr(position_, end - position_);
        position_ = end;
        return word;
    }

    bool hasEnded() const { return position_ == output_.size() || isLineBreak(output_[position_]); }

private:
    std::string_view output_;
    std::size_t position_ = 0;
};

}  // namespace

InspectResult readInspectionOutput(std::string_view output) {
    InspectResult result;
    Inspection& inspection = result.inspection;
    PieceCursor cursor(output);
    if (!cursor.readJSONPieces(leadingPieces, inspection, result.error)) {
        if (result.error) return {{}, result.error};
        return result;
    }
    inspection.RestartPolicy = std::string(removeQuoteRuns(cursor.readWord()));
    if (cursor.hasEnded()) return result;
    inspection.MaximumRetryCount = readRetryCount(cursor.readWord());
    if (!cursor.readJSONPieces(trailingPieces, inspection, result.error) && result.error) return {{}, result.error};
    return result;
}

InspectResult inspectContainer(const DockerRunner& runDocker, const std::string& containerID) {
    RunResult run = runDocker({"inspect", "--format", inspectionTemplate, containerID});
    if (run.error) return {{}, run.error};
    return readInspectionOutput(run.output);
}

}  // namespace docker
