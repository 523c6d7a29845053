#pragma once

// How a scripted docker answers a call: the one set of rules behind the
// in-process stand-in and the fake docker executable. Header-only, so the
// fuzz targets, which are built without the tests, can use it as well.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "docker_script.h"
#include "pinned_templates.h"

namespace test_support {

// The IDs of `inspect --format TEMPLATE ID...`; empty for any other call.
inline std::vector<std::string> containerIdsInspected(const std::vector<std::string>& args) {
    if (args.size() < 4 || args[0] != "inspect" || args[1] != "--format") return {};
    return {args.begin() + 3, args.end()};
}

// The IDs of `image inspect --format TEMPLATE ID...`; empty for any other call.
inline std::vector<std::string> imageIdsInspected(const std::vector<std::string>& args) {
    if (args.size() < 5 || args[0] != "image" || args[1] != "inspect" || args[2] != "--format") return {};
    return {args.begin() + 4, args.end()};
}

inline bool endsInSuccess(const DockerReply& reply) {
    return reply.exitStatus == 0 && !reply.signal && !reply.startError;
}

inline const ScriptedContainer* findContainer(const DockerScript& script, const std::string& id) {
    auto found = script.containers.find(id);
    if (found != script.containers.end()) return &found->second;
    return script.otherContainers ? &*script.otherContainers : nullptr;
}

// The exit status of an inspect that could not find some of its IDs.
inline int notFoundStatus(const DockerScript& script) { return script.playsPodman ? 125 : 1; }

// podman's ps fails at the first use of `.Label`, before printing anything.
inline DockerReply answerPs(const DockerScript& script, const std::vector<std::string>& args) {
    const bool usesLabelFunction = args.size() >= 3 && args[2].find("{{.Label ") != std::string::npos;
    if (script.playsPodman && usesLabelFunction) return {"", 125};
    return script.ps;
}

// docker's way with several IDs: what it found is printed in argument order,
// and one it could not find makes it exit with 1 (podman: 125) after
// printing the others.
// A single inspection ends as its entry says.
inline DockerReply answerContainerInspect(const DockerScript& script, const std::vector<std::string>& args) {
    std::vector<std::string> ids = containerIdsInspected(args);
    bool batched = ids.size() > 1;
    if (batched && script.inspectRefusesBatches) return {"", 1};
    bool printsId = args[2].starts_with(pinned::idPrefix) && !script.inspectIgnoresIdPrefix;

    DockerReply reply;
    bool anyMissing = false;
    for (const std::string& id : ids) {
        const ScriptedContainer* container = findContainer(script, id);
        if (!container || (batched && !endsInSuccess(container->inspection))) {
            anyMissing = true;
            continue;
        }
        if (printsId) reply.output += (container->fullId.empty() ? id : container->fullId) + " ";
        reply.output += container->inspection.output;
        if (!batched) {
            reply.exitStatus = container->inspection.exitStatus;
            reply.signal = container->inspection.signal;
            reply.startError = container->inspection.startError;
        }
    }
    if (anyMissing) reply.exitStatus = notFoundStatus(script);
    return reply;
}

inline DockerReply answerImageInspect(const DockerScript& script, const std::vector<std::string>& args) {
    bool printsId = args[3].starts_with(pinned::idPrefix);
    DockerReply reply;
    for (const std::string& id : imageIdsInspected(args)) {
        auto found = script.imageConfigs.find(id);
        if (found == script.imageConfigs.end()) {
            reply.exitStatus = 1;
            continue;
        }
        if (printsId) reply.output += id + " ";
        reply.output += found->second + "\n";
    }
    return reply;
}

// The reply to the callNumber-th call (counted from 1); nullopt when the
// script does not cover it.
inline std::optional<DockerReply> answerDockerCall(const DockerScript& script, const std::vector<std::string>& args,
                                                   std::size_t callNumber) {
    auto numbered = script.callReplies.find(callNumber);
    if (numbered != script.callReplies.end()) return numbered->second;
    for (const auto& [exactArgs, reply] : script.exactReplies) {
        if (exactArgs == args) return reply;
    }
    if (!args.empty() && args[0] == "ps") return answerPs(script, args);
    if (!containerIdsInspected(args).empty()) return answerContainerInspect(script, args);
    if (!imageIdsInspected(args).empty()) return answerImageInspect(script, args);
    return std::nullopt;
}

}  // namespace test_support
