#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/argument_batches.h"
#include "docker/docker_client.h"
#include "docker/inspection.h"

namespace docker {

// The listing inspects all its containers in as few runs as the command line
// allows (argument_batches.h). Each output line starts with the container's
// full ID, which tells the lines apart; a container docker prints no line for
// gets a run of its own, so its error text is exactly what a single
// inspection reports.

// The inspection template behind the container's full ID and one blank.
std::string batchInspectionTemplate();

// The arguments of a batched inspection before its IDs.
std::vector<std::string> batchInspectionArguments();

// Matches each output line to the one listed ID that prefixes its full ID.
// Gives the text after "FULLID " per ID (nullopt for an ID without a line),
// or nullopt for the whole batch when a line does not have that shape, or
// matches no ID, more than one, or one that already had its line.
std::optional<std::vector<std::optional<std::string>>> matchBatchOutput(std::string_view output,
                                                                        const std::vector<std::string>& ids);

// One result per ID, in order, as single inspections would give them.
std::vector<InspectResult> inspectContainers(const DockerRunner& runDocker, const std::vector<std::string>& ids,
                                             std::size_t argumentBudget = maxBatchArgumentCharacters);

}  // namespace docker
