#include "compose/export.h"

#include "compose/document.h"
#include "compose/file_writer.h"
#include "compose/yaml/writer.h"

namespace compose {

std::optional<std::string> exportComposeProjectToComposeFile(const std::string& stack,
                                                             const std::vector<docker::Container>& containers,
                                                             const std::string& outputFile) {
    yaml::WriteResult yamlData = yaml::writeDocument(buildComposeDocument(containers));
    if (yamlData.error) {
        return "error generating YAML for Docker Compose project " + stack + ": " + *yamlData.error;
    }
    if (auto error = writeWholeFile(outputFile, yamlData.text)) {
        return "error writing to file " + outputFile + ": " + *error;
    }
    return std::nullopt;
}

}  // namespace compose
