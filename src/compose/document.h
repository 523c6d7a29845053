#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compose/yaml/node.h"
#include "docker/container.h"

namespace compose {

// The compose document for one stack: a service per container name (a later
// container of the same name replaces the earlier one whole), plus external
// declarations of every network and named volume those services use. The
// stack's containers are also those a `container:` network mode may name as
// a service.
yaml::Node buildComposeDocument(const std::vector<docker::Container>& containers);

// "SOURCE:DESTINATION[:ro]" for bind mounts and pipes, "NAME:DESTINATION[:ro]"
// for named volumes, "DESTINATION" for everything else. A bind mount's
// propagation other than docker's default rprivate follows as
// ":PROPAGATION", or ":ro,PROPAGATION".
std::string formatMount(const docker::Mount& mount);

// "[HOSTIP:]HOSTPORT:PORT[/PROTO]", with IPv6 addresses in brackets and the
// protocol only when it is not tcp.
std::string formatPort(const docker::PortBinding& binding);

// Compose substitutes $NAME and ${NAME} in values; "$$" is its literal dollar.
std::string escapeDollars(std::string_view text);

}  // namespace compose
