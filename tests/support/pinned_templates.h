#pragma once

// The docker templates byte for byte, as the tests expect them to reach
// docker. They are written out here rather than taken from src/docker, so a
// change there shows up as a failing test (support_tests pins them against
// src) instead of quietly changing what every test expects.
// tests/engine/harness.py keeps a Python copy of the same texts.

#include <string>
#include <string_view>

namespace test_support::pinned {

inline constexpr std::string_view listingTemplate =
    R"({{.ID}} {{.Names}} {{.Image}} {{.Label "com.docker.compose.project"}} {{.Label "com.docker.stack.namespace"}})";

// The listing's second form, the one podman's ps takes.
inline constexpr std::string_view labelIndexListingTemplate =
    R"({{.ID}} {{.Names}} {{.Image}} {{index .Labels "com.docker.compose.project"}} {{index .Labels "com.docker.stack.namespace"}})";

inline constexpr std::string_view inspectionTemplate =
    "{{json .Config.Env}} {{json .NetworkSettings.Networks}} {{json .Mounts}} "
    "{{json .HostConfig.PortBindings}} {{.HostConfig.RestartPolicy.Name}} "
    "{{.HostConfig.RestartPolicy.MaximumRetryCount}} {{json .HostConfig.Tmpfs}} "
    "{{json .HostConfig.NetworkMode}} {{json .Config.Image}} "
    "{{json .Image}} {{json .Config}} {{json .HostConfig}}";

// Put before a template, it makes each output line start with the full ID of
// what it describes, which tells the lines of a batch apart.
inline constexpr std::string_view idPrefix = "{{.ID}} ";

inline std::string batchInspectionTemplate() { return std::string(idPrefix) + std::string(inspectionTemplate); }

// `docker image inspect`: one line per image, its ID and its configuration.
inline constexpr std::string_view imageInspectionTemplate = "{{.ID}} {{json .Config}}";

}  // namespace test_support::pinned
