#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docker/container.h"
#include "platform/file_writer.h"

namespace compose {

// Renders the stack's compose document and hands it to writeFile for
// outputFile in one call. The error is "error writing to file PATH: REASON".
std::optional<std::string> exportComposeProjectToComposeFile(const std::vector<docker::Container>& containers,
                                                             const docker::ImageDefaults& imageDefaults,
                                                             const std::string& outputFile,
                                                             const platform::FileWriter& writeFile);

}  // namespace compose
