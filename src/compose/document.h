#pragma once

#include <string_view>
#include <vector>

#include "compose/security_profiles.h"
#include "compose/yaml/node.h"
#include "docker/container.h"

namespace compose {

// The compose document and the files it refers to.
struct ComposeProject {
    yaml::Node document;
    // In the file's service order; each to be written beside the file.
    std::vector<SecurityProfile> securityProfiles;
};

// The compose document for one stack: a service per container name (a later
// container of the same name replaces the earlier one whole), plus external
// declarations of every network and named volume those services use, and the
// seccomp profiles its services name. The stack's containers are also those
// another container's settings may name as a service; the images' defaults
// tell which settings are the containers' own. No profile takes the name
// composeFileName, the compose file's own in its folder.
ComposeProject buildComposeDocument(const std::vector<docker::Container>& containers,
                                    const docker::ImageDefaults& imageDefaults,
                                    std::string_view composeFileName = {});

}  // namespace compose
