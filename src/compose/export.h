#pragma once

#include <optional>
#include <string>
#include <vector>

#include "docker/container.h"
#include "platform/file_set.h"

namespace compose {

// A seccomp profile the export wrote beside the file.
struct WrittenProfile {
    std::string service;  // the service key
    std::string path;     // where it went, as the writer placed it
};

struct ExportOutcome {
    std::vector<WrittenProfile> profiles;  // set only when every file was written
    // "error writing to file PATH: REASON", PATH the file that failed.
    std::optional<std::string> error;
};

// Renders the stack's compose document and hands it, with the seccomp
// profiles its services name, to writeFiles in one call: the document for
// outputFile, each profile as a companion named seccomp-NAME.json.
ExportOutcome exportComposeProjectToComposeFile(const std::vector<docker::Container>& containers,
                                                const docker::ImageDefaults& imageDefaults,
                                                const std::string& outputFile,
                                                const platform::FileSetWriter& writeFiles);

}  // namespace compose
