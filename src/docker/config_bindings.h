#pragma once

#include "docker/container.h"
#include "docker/json_fields.h"

namespace docker {

// How each record is read from docker's JSON, member by member: the one
// place that names the members docker prints for them.
const ObjectBinding<ContainerConfig>& containerConfigBinding();
const ObjectBinding<HostConfig>& hostConfigBinding();
const ObjectBinding<NetworkEndpoint>& networkEndpointBinding();

}  // namespace docker
