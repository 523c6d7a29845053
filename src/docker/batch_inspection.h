#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/docker_client.h"
#include "docker/inspection.h"
#include "platform/process.h"

namespace docker {

// Every docker process costs tens of milliseconds before it does any work, so
// the listing inspects all its containers in as few runs as the command line
// allows. Each output line starts with the container's full ID, which tells
// the lines apart; a container docker prints no line for gets a run of its
// own, so its error text is exactly what a single inspection reports.

// The inspection template behind the container's full ID and one blank.
std::string batchInspectionTemplate();

// What the arguments of one batch may take of the platform's command-line
// limit, leaving room for the executable's path and the quoting of the
// template.
inline constexpr std::size_t maxBatchArgumentCharacters = platform::maxCommandLineCharacters - 2767;

// The IDs cut, in order, into as few groups as fit the budget together with
// the fixed arguments, counting one separator per argument.
std::vector<std::vector<std::string>> splitIntoBatches(const std::vector<std::string>& ids,
                                                       std::size_t argumentBudget);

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
