#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docker/container.h"

namespace compose {

// Renders the stack's compose document and writes it to outputFile in one
// create-or-truncate write. The file is left untouched when rendering fails.
std::optional<std::string> exportComposeProjectToComposeFile(const std::string& stack,
                                                             const std::vector<docker::Container>& containers,
                                                             const std::string& outputFile);

}  // namespace compose
