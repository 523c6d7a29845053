#pragma once

// The in-process docker stand-in: answers from a DockerScript by the rules of
// docker_answers.h (the ones the fake docker executable follows too) and
// records every argument vector it is given.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docker/docker_client.h"
#include "docker_answers.h"
#include "docker_script.h"
#include "pinned_templates.h"
#include "platform/process.h"

namespace test_support {

// What the process runner reports for a run that ended the way reply says.
inline docker::RunResult runResultOf(const DockerReply& reply) {
    if (reply.startError) return {"", *reply.startError, std::nullopt};
    if (reply.signal) return {"", "signal " + std::to_string(*reply.signal), std::nullopt};
    if (reply.exitStatus != 0) {
        auto status = static_cast<unsigned long long>(reply.exitStatus);
        return {reply.output, platform::formatExitStatus(status), status};
    }
    return {reply.output, std::nullopt, 0};
}

class ScriptedDocker {
public:
    // The exit status of a call the script does not cover, one no scripted
    // answer gives by accident.
    static constexpr int unscriptedStatus = 125;

    DockerScript script;

    // Answers while this object lives.
    docker::DockerRunner runner() {
        return [this](const std::vector<std::string>& args) { return run(args); };
    }

    void givePs(std::string output, int exitStatus = 0) { script.ps = {std::move(output), exitStatus}; }
    void giveInspect(const std::string& id, std::string output, int exitStatus = 0) {
        script.containers[id].inspection = {std::move(output), exitStatus};
    }
    void giveFullId(const std::string& id, std::string fullId) { script.containers[id].fullId = std::move(fullId); }
    void giveImageConfig(const std::string& imageId, std::string configJson) {
        script.imageConfigs[imageId] = std::move(configJson);
    }

    // Every argument vector docker was given, in order.
    const std::vector<std::vector<std::string>>& calls() const { return calls_; }
    void forgetCalls() { calls_.clear(); }

    // The ID of each inspect run that used a template without the ID prefix.
    std::vector<std::string> singleInspectionIds() const {
        std::vector<std::string> ids;
        for (const auto& call : calls_) {
            std::vector<std::string> inspected = containerIdsInspected(call);
            if (inspected.size() == 1 && !call[2].starts_with(pinned::idPrefix)) ids.push_back(inspected[0]);
        }
        return ids;
    }

private:
    docker::RunResult run(const std::vector<std::string>& args) {
        calls_.push_back(args);
        std::optional<DockerReply> reply = answerDockerCall(script, args, calls_.size());
        return runResultOf(reply ? *reply : DockerReply{"", unscriptedStatus});
    }

    std::vector<std::vector<std::string>> calls_;
};

}  // namespace test_support
