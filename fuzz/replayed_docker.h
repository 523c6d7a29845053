#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../tests/support/scripted_docker.h"
#include "docker/docker_client.h"

namespace fuzzing {

// The tests' scripted docker, with containers named as the fuzzed listing
// names them: `ps` answers with one text, and each inspected ID gets the next
// unused inspection text (the fallback once they are used up), in the order
// the IDs are first asked for, the same in a batched and in a single run.
// A batched run prints one "ID TEXT" line per ID, as docker does for IDs
// that are full IDs already. `image inspect` prints "ID CONFIG" for each
// image given a Config, and fails for a run naming any other.
class ReplayedDocker {
public:
    ReplayedDocker(std::string psOutput, std::vector<std::string> inspectionOutputs, std::string fallback = {})
        : inspectionOutputs_(std::move(inspectionOutputs)) {
        docker_.givePs(std::move(psOutput));
        docker_.script.otherContainers = test_support::ScriptedContainer{{fallback + "\n"}};
    }

    void giveImageConfig(const std::string& imageId, std::string configJson) {
        docker_.giveImageConfig(imageId, std::move(configJson));
    }

    docker::DockerRunner runner() {
        return [this, scripted = docker_.runner()](const std::vector<std::string>& args) {
            for (const std::string& id : test_support::containerIdsInspected(args)) assign(id);
            return scripted(args);
        };
    }

private:
    void assign(const std::string& id) {
        if (next_ == inspectionOutputs_.size() || docker_.script.containers.contains(id)) return;
        docker_.giveInspect(id, inspectionOutputs_[next_++] + "\n");
    }

    test_support::ScriptedDocker docker_;
    std::vector<std::string> inspectionOutputs_;
    std::size_t next_ = 0;
};

}  // namespace fuzzing
