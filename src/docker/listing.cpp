#include "docker/listing.h"

#include <map>
#include <string_view>

#include "docker/batch_inspection.h"
#include "docker/fields.h"
#include "docker/inspection.h"
#include "docker/output_lines.h"

namespace docker {

namespace {

// What a line with at least three fields says. Labels come by position: an
// empty project label lets the namespace slide into the project's place.
std::optional<Container> readListingLine(std::string_view line) {
    std::vector<std::string_view> fields = splitFields(line);
    if (fields.size() < 3) return std::nullopt;
    Container listed;
    listed.ID = fields[0];
    listed.Name = fields[1];
    listed.Image = fields[2];
    if (fields.size() >= 4) listed.ComposeProject = fields[3];
    if (fields.size() >= 5) listed.StackNamespace = fields[4];
    return listed;
}

// docker names the container whose namespace another one joins by its full
// ID; the listing knows it by its short ID and its name. Every listed line
// counts, also one without a stack or whose inspection failed: the container
// still runs under that name.
std::map<std::string, ListedContainer> findJoinedContainers(const Inspection& inspected,
                                                            const std::vector<std::optional<Container>>& listed) {
    std::vector<const std::string*> modes = {&inspected.NetworkMode};
    if (inspected.Host) {
        modes.push_back(&inspected.Host->PidMode);
        modes.push_back(&inspected.Host->IpcMode);
    }
    std::map<std::string, ListedContainer> joined;
    for (const std::string* mode : modes) {
        std::optional<std::string_view> fullId = joinedContainerId(*mode);
        if (!fullId) continue;
        for (const std::optional<Container>& candidate : listed) {
            if (candidate && fullId->starts_with(candidate->ID)) {
                joined.emplace(std::string(*fullId), ListedContainer{candidate->ID, candidate->Name});
                break;
            }
        }
    }
    return joined;
}

// docker's form first, so a working docker runs no more than the one `ps`;
// a docker that is podman refuses it and takes the second form. The first
// error is the one worth reporting: the second form is a guess.
RunResult runPs(const DockerRunner& runDocker) {
    RunResult run = runDocker({"ps", "--format", listingTemplate});
    if (!run.error) return run;
    RunResult second = runDocker({"ps", "--format", labelIndexListingTemplate});
    if (!second.error) return second;
    return run;
}

}  // namespace

ListResult listContainers(const DockerRunner& runDocker, const WarningSink& warn) {
    RunResult run = runPs(runDocker);
    if (run.error) return {{}, run.error};

    OutputLines output = splitOutputLines(run.output);

    std::vector<std::optional<Container>> lineContents;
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
        const std::optional<Container>& listed = lineContents[index];
        if (!listed) {
            warn("Warning: Skipping incomplete line: " + std::string(output.lines[index]));
            continue;
        }
        InspectResult& inspection = inspections[nextInspection++];
        if (inspection.error) {
            warn("Warning: Error inspecting container " + listed->ID + ": " + *inspection.error);
            continue;
        }
        Container& container = result.containers.emplace_back(*listed);
        container.Inspected = std::move(inspection.inspection);
    }
    for (Container& container : result.containers) {
        container.JoinedContainers = findJoinedContainers(container.Inspected, lineContents);
    }
    if (output.error) result.error = "reading docker ps output: " + *output.error;
    return result;
}

}  // namespace docker
