#include "docker/listing.h"

#include <string_view>

#include "docker/batch_inspection.h"
#include "docker/fields.h"
#include "docker/inspection.h"
#include "docker/output_lines.h"

namespace docker {

namespace {

// What a line with at least three fields says. Labels come by position: an
// empty project label lets the namespace slide into the project's place.
struct ListedContainer {
    std::string ID;
    std::string Name;
    std::string Image;
    std::string Project;
    std::string Namespace;
};

std::optional<ListedContainer> readListingLine(std::string_view line) {
    std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() < 3) return std::nullopt;
    ListedContainer listed{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), {}, {}};
    if (fields.size() >= 4) listed.Project = fields[3];
    if (fields.size() >= 5) listed.Namespace = fields[4];
    return listed;
}

Container buildContainer(ListedContainer listed, InspectionDetails details) {
    Container container;
    container.ID = std::move(listed.ID);
    container.Name = std::move(listed.Name);
    container.Image = std::move(listed.Image);
    container.Labels = {
        {composeProjectLabel, std::move(listed.Project)},
        {stackNamespaceLabel, std::move(listed.Namespace)},
    };
    container.Env = std::move(details.Env);
    container.Networks = std::move(details.Networks);
    container.Volumes = std::move(details.Volumes);
    container.Ports = std::move(details.Ports);
    container.RestartPolicy = std::move(details.RestartPolicy);
    container.NetworkAliases = std::move(details.NetworkAliases);
    container.MaximumRetryCount = details.MaximumRetryCount;
    container.Tmpfs = std::move(details.Tmpfs);
    container.NetworkMode = std::move(details.NetworkMode);
    container.ConfigImage = std::move(details.ConfigImage);
    return container;
}

// docker names the container whose network another one joins by its full
// ID; the listing knows it by its short ID and its name. Every listed line
// counts, also one without a stack or whose inspection failed: the container
// still runs under that name.
std::string findJoinedContainerName(const std::string& networkMode,
                                    const std::vector<std::optional<ListedContainer>>& listed) {
    std::optional<std::string_view> fullId = joinedContainerId(networkMode);
    if (!fullId) return {};
    for (const std::optional<ListedContainer>& candidate : listed) {
        if (candidate && fullId->starts_with(candidate->ID)) return candidate->Name;
    }
    return {};
}

}  // namespace

ListResult listContainers(const DockerRunner& runDocker, const WarningSink& warn) {
    RunResult run = runDocker({"ps", "--format", listingTemplate});
    if (run.error) return {{}, run.error};

    OutputLines output = splitOutputLines(run.output);

    std::vector<std::optional<ListedContainer>> lineContents;
    std::vector<std::string> acceptedIds;
    lineContents.reserve(output.lines.size());
    for (std::string_view line : output.lines) {
        lineContents.push_back(readListingLine(line));
        if (lineContents.back()) acceptedIds.push_back(lineContents.back()->ID);
    }

    std::vector<InspectResult> inspections = inspectContainers(runDocker, acceptedIds);

    // Warnings follow line order whichever way the inspections were run.
    ListResult result;
    std::size_t nextInspection = 0;
    for (std::size_t index = 0; index < output.lines.size(); ++index) {
        std::optional<ListedContainer>& listed = lineContents[index];
        if (!listed) {
            warn("Warning: Skipping incomplete line: " + std::string(output.lines[index]));
            continue;
        }
        InspectResult& inspection = inspections[nextInspection++];
        if (inspection.error) {
            warn("Warning: Error inspecting container " + listed->ID + ": " + *inspection.error);
            continue;
        }
        result.containers.push_back(buildContainer(*listed, std::move(inspection.details)));
    }
    for (Container& container : result.containers) {
        container.NetworkModeContainer = findJoinedContainerName(container.NetworkMode, lineContents);
    }
    if (output.error) result.error = "reading docker ps output: " + *output.error;
    return result;
}

}  // namespace docker
