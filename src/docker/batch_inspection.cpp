#include "docker/batch_inspection.h"

#include <limits>
#include <unordered_map>

#include "docker/output_lines.h"

namespace docker {
namespace {

using BatchLines = std::vector<std::optional<std::string>>;

std::vector<std::string> batchArguments(const std::vector<std::string>& ids) {
    std::vector<std::string> args = batchInspectionArguments();
    args.insert(args.end(), ids.begin(), ids.end());
    return args;
}

// Runs one batch. A vanished container makes docker exit 1 and podman 125
// after printing the others, so whatever the exit status, the lines printed
// are used. A run that never exited (not started, or killed, its output
// perhaps cut mid-line) means this docker cannot be trusted with batches.
std::optional<BatchLines> runBatch(const DockerRunner& runDocker, const std::vector<std::string>& ids) {
    RunResult run = runDocker(batchArguments(ids));
    if (run.error && !run.exitStatus) return std::nullopt;
    return matchBatchOutput(run.output, ids);
}

std::optional<BatchLines> runBatches(const DockerRunner& runDocker, const std::vector<std::string>& ids,
                                     std::size_t argumentBudget) {
    BatchLines lines;
    lines.reserve(ids.size());
    for (const std::vector<std::string>& batch : splitIntoBatches(batchInspectionArguments(), ids, argumentBudget)) {
        std::optional<BatchLines> batchLines = runBatch(runDocker, batch);
        if (!batchLines) return std::nullopt;
        for (auto& line : *batchLines) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

// `.ID` is the client's own field. `.Id` exists only in the engine's raw
// JSON, and for a field it does not know the client runs the whole template
// against that JSON, where a member docker leaves out when empty (Tmpfs)
// stops it with "map has no entry for key": every batch would fail.
std::string batchInspectionTemplate() { return std::string("{{.ID}} ") + inspectionTemplate; }

std::vector<std::string> batchInspectionArguments() { return {"inspect", "--format", batchInspectionTemplate()}; }

std::optional<BatchLines> matchBatchOutput(std::string_view output, const std::vector<std::string>& ids) {
    std::unordered_map<std::string_view, std::size_t> indexOfId;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        // The same ID listed twice would get one line for two containers.
        if (!indexOfId.emplace(ids[index], index).second) return std::nullopt;
    }

    BatchLines lines(ids.size());
    // Unlike the listing's lines these have no length limit: one container's
    // inspection may be as long as its environment.
    for (std::string_view line : splitOutputLines(output, std::numeric_limits<std::size_t>::max()).lines) {
        // docker prints an empty line when it found none of the IDs.
        if (line.empty()) continue;
        std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || blank == 0) return std::nullopt;
        std::string_view fullId = line.substr(0, blank);

        std::optional<std::size_t> match;
        for (std::size_t length = 1; length <= fullId.size(); ++length) {
            auto found = indexOfId.find(fullId.substr(0, length));
            if (found == indexOfId.end()) continue;
            if (match) return std::nullopt;
            match = found->second;
        }
        if (!match || lines[*match]) return std::nullopt;
        // Room for the line feed the reading gives it back: a line is as
        // long as a container's whole Config and HostConfig.
        std::string& rest = lines[*match].emplace();
        rest.reserve(line.size() - blank);
        rest.append(line.substr(blank + 1));
    }
    return lines;
}

std::vector<InspectResult> inspectContainers(const DockerRunner& runDocker, const std::vector<std::string>& ids,
                                             std::size_t argumentBudget) {
    // The listing is docker's output, and an ID in it may hold a NUL byte,
    // which no process can be handed. In a batch it would cut the command
    // line (on Windows every ID after it would vanish) or reach docker as its
    // part before the NUL, a prefix docker resolves to another container.
    // Left out, it gets its own single run, which the runner refuses.
    std::vector<std::string> batchedIds;
    std::vector<std::size_t> batchedIndexes;
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (!platform::canPassAsArgument(ids[index])) continue;
        batchedIds.push_back(ids[index]);
        batchedIndexes.push_back(index);
    }
    BatchLines lines(ids.size());
    if (batchedIds.size() > 1) {
        if (std::optional<BatchLines> batchLines = runBatches(runDocker, batchedIds, argumentBudget)) {
            for (std::size_t at = 0; at < batchedIndexes.size(); ++at) {
                lines[batchedIndexes[at]] = std::move((*batchLines)[at]);
            }
        }
    }

    std::vector<InspectResult> results;
    results.reserve(ids.size());
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (lines[index]) {
            // With docker's line feed back, the line reads exactly as the
            // single run's output would, unreadable values included.
            std::string& line = *lines[index];
            line += '\n';
            results.push_back(readInspectionOutput(line));
        } else {
            results.push_back(inspectContainer(runDocker, ids[index]));
        }
    }
    return results;
}

}  // namespace docker
