/*
 * Finds out what each image sets for its containers. The IDs gathered by imageIdsOf go to
 * readImageDefaults, which runs docker once per batch and merges what readImageDefaultsOutput
 * makes of each output. An image absent from the result has unknown defaults, which differs from a
 * present one with an empty config.
 */
#include "docker/image_defaults.h"

#include <limits>
#include <set>

#include "docker/json_extractors.h"
#include "docker/output_lines.h"
#include "platform/process.h"

namespace docker {
namespace {

std::vector<std::string> imageRunArguments() { return {"image", "inspect", "--format", imageDefaultsTemplate}; }

}  // namespace

std::vector<std::string> imageIdsOf(const std::vector<Container>& containers) {
    std::vector<std::string> ids;
    // The views point into the containers' own strings, not into ids, whose strings may move when
    // the vector grows.
    std::set<std::string_view> seen;
    for (const Container& container : containers) {
        const std::optional<std::string>& id = container.Inspected.ImageId;
        // An ID no process could be handed would spoil the run of every
        // other image; that image's defaults stay unknown.
        if (id && !id->empty() && platform::canPassAsArgument(*id) && seen.insert(*id).second) ids.push_back(*id);
    }
    return ids;
}

std::optional<ImageDefaults> readImageDefaultsOutput(std::string_view output, const std::vector<std::string>& imageIds) {
    const std::set<std::string_view> asked(imageIds.begin(), imageIds.end());
    ImageDefaults defaults;
    // An image's Config can be as long as its labels: no line limit.
    for (std::string_view line : splitOutputLines(output, std::numeric_limits<std::size_t>::max()).lines) {
        if (line.empty()) continue;
        // Only the first blank separates, as the JSON after it may contain blanks of its own.
        std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos) return std::nullopt;
        std::string_view id = line.substr(0, blank);
        if (!asked.contains(id) || defaults.contains(std::string(id))) return std::nullopt;
        JSONReading<std::optional<ContainerConfig>> config = parseJSONConfig(line.substr(blank + 1));
        if (config.error) return std::nullopt;
        // An image without a Config sets nothing.
        defaults.emplace(id, config.value.value_or(ContainerConfig{}));
    }
    return defaults;
}

ImageDefaults readImageDefaults(const DockerRunner& runDocker, const std::vector<std::string>& imageIds,
                                std::size_t argumentBudget) {
    ImageDefaults defaults;
    for (const std::vector<std::string>& batch : splitIntoBatches(imageRunArguments(), imageIds, argumentBudget)) {
        std::vector<std::string> args = imageRunArguments();
        args.insert(args.end(), batch.begin(), batch.end());
        RunResult run = runDocker(args);
        // A failed run costs only its own batch; the remaining batches are still asked.
        if (run.error) continue;
        // Checked against this batch alone, so a line for another batch's image rejects the
        // output.
        std::optional<ImageDefaults> read = readImageDefaultsOutput(run.output, batch);
        // Moves entries over without replacing existing ones; with distinct imageIds, no two
        // batches share a key.
        if (read) defaults.merge(*read);
    }
    return defaults;
}

}  // namespace docker
