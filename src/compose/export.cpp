#include "compose/export.h"

#include "compose/document.h"
#include "compose/yaml/writer.h"

namespace compose {
namespace {

// The name the output takes in its folder: what follows the last separator
// or drive colon of either platform. Where a backslash or colon is part of a
// POSIX name, a profile then loses its service's name at worst, never its file.
std::string_view fileNameOf(std::string_view path) {
    const std::size_t separator = path.find_last_of("/\\:");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace

ExportOutcome exportComposeProjectToComposeFile(const std::vector<docker::Container>& containers,
                                                const docker::ImageDefaults& imageDefaults,
                                                const std::string& outputFile,
                                                const platform::FileSetWriter& writeFiles) {
    ComposeProject project = buildComposeDocument(containers, imageDefaults, fileNameOf(outputFile));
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
