#include "compose/export.h"

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {

ExportOutcome exportComposeProjectToComposeFile(const std::vector<docker::Container>& containers,
                                                const docker::ImageDefaults& imageDefaults,
                                                const std::string& outputFile,
                                                const platform::FileSetWriter& writeFiles) {
    ComposeProject project = buildComposeDocument(containers, imageDefaults);
    platform::FileSet files{outputFile, yaml::writeDocument(project.document), {}};
    for (SecurityProfile& profile : project.securityProfiles) {
        files.companions.push_back({profile.fileName, std::move(profile.content)});
    }

    const platform::FileSetOutcome written = writeFiles(files);
    ExportOutcome outcome;
    if (written.failure) {
        outcome.error = "error writing to file " + written.failure->path + ": " + written.failure->error;
        return outcome;
    }
    for (std::size_t i = 0; i < project.securityProfiles.size() && i < written.companionPaths.size(); ++i) {
        outcome.profiles.push_back({project.securityProfiles[i].service, written.companionPaths[i]});
    }
    return outcome;
}

}  // namespace compose
