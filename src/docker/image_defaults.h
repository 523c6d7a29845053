#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/argument_batches.h"
#include "docker/container.h"
#include "docker/docker_client.h"

namespace docker {

// The template of the image run: the image's ID, one blank, its Config.
inline constexpr const char* imageDefaultsTemplate = "{{.ID}} {{json .Config}}";

// The distinct non-empty image IDs of the containers that a process can be
// handed (no NUL byte), in the order first seen. Containers read without the
// whole-container pieces have none.
std::vector<std::string> imageIdsOf(const std::vector<Container>& containers);

// Asks `docker image inspect` for the images' Configs, in as few runs as the
// command line allows, one run at a time. A run that fails or prints a line
// it cannot read leaves all of its images unknown; so does an image it prints
// no line for. No IDs, no run.
ImageDefaults readImageDefaults(const DockerRunner& runDocker, const std::vector<std::string>& imageIds,
                                std::size_t argumentBudget = maxBatchArgumentCharacters);

// The images' Configs in one run's output ("ID CONFIG" per line), or nothing
// when a line is not of that shape, names an image not asked for or one
// named before, or its Config is not JSON.
std::optional<ImageDefaults> readImageDefaultsOutput(std::string_view output, const std::vector<std::string>& imageIds);

}  // namespace docker
