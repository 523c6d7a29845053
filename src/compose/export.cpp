/*
 * Renders the containers to YAML text and passes it to writeFile. The text is complete before
 * writeFile is called, so no partly built document reaches it; an error comes back with the output
 * path put in front.
 */
#include "compose/export.h"

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {

std::optional<std::string> exportComposeProjectToComposeFile(const std::vector<docker::Container>& containers,
                                                             const docker::ImageDefaults& imageDefaults,
                                                             const std::string& outputFile,
                                                             const platform::FileWriter& writeFile) {
    if (auto error = writeFile(outputFile, yaml::writeDocument(buildComposeDocument(containers, imageDefaults)))) {
        return "error writing to file " + outputFile + ": " + *error;
    }
    return std::nullopt;
}

}  // namespace compose
