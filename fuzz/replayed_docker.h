#pragma once

#include <map>
#include <string>
#include <vector>

#include "docker/batch_inspection.h"
#include "docker/docker_client.h"

namespace fuzzing {

// A docker that answers `ps` with one text and each inspected ID with the
// next unused inspection text (the fallback once they are used up), in the
// order the IDs are first asked for, the same in a batched and in a single
// run. A run with the batch template prints one "ID TEXT" line per ID, as
// docker does for IDs that are full IDs already.
class ReplayedDocker {
public:
    ReplayedDocker(std::string psOutput, std::vector<std::string> inspectionOutputs, std::string fallback = {})
        : psOutput_(std::move(psOutput)),
          inspectionOutputs_(std::move(inspectionOutputs)),
          fallback_(std::move(fallback)) {}

    docker::DockerRunner runner() {
        return [this](const std::vector<std::string>& args) { return run(args); };
    }

private:
    docker::RunResult run(const std::vector<std::string>& args) {
        if (!args.empty() && args[0] == "ps") return {psOutput_, std::nullopt, 0};
        if (args.size() < 4 || args[0] != "inspect" || args[1] != "--format") {
            return {{}, std::string("unexpected docker call"), 125};
        }
        if (args[2] != docker::batchInspectionTemplate()) return {assign(args[3]) + "\n", std::nullopt, 0};
        std::string output;
        for (std::size_t at = 3; at < args.size(); ++at) output += args[at] + " " + assign(args[at]) + "\n";
        return {output, std::nullopt, 0};
    }

    const std::string& assign(const std::string& id) {
        auto found = assigned_.find(id);
        if (found != assigned_.end()) return found->second;
        std::string output = next_ < inspectionOutputs_.size() ? inspectionOutputs_[next_++] : fallback_;
        return assigned_.emplace(id, std::move(output)).first->second;
    }

    std::string psOutput_;
    std::vector<std::string> inspectionOutputs_;
    std::string fallback_;
    std::size_t next_ = 0;
    std::map<std::string, std::string> assigned_;
};

}  // namespace fuzzing
