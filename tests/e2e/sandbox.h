#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_runner.h"

namespace e2e {

namespace fs = std::filesystem;

// One private world for a run of stackshot: a bin directory holding only the
// fake docker, an empty working directory and the fake's scenario directory,
// all removed again afterwards.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& bin() const { return bin_; }
    const fs::path& work() const { return work_; }
    const fs::path& scenario() const { return scenario_; }

    // What `docker ps` prints and its exit status.
    void givePs(std::string_view output, int status = 0);
    // What `docker inspect` prints for one ID, and its exit status.
    void giveInspect(const std::string& id, std::string_view output, int status = 0);
    void giveInspectStatusText(const std::string& id, std::string_view status);
    // The full ID the batched inspect prints for a short one.
    void giveFullId(const std::string& id, std::string_view fullId);
    // Turns on one of the fake's scenario switches.
    void setSwitch(const std::string& name);
    // What `docker image inspect` prints for the image ID ("sha256:HEX"):
    // its Config, on one line.
    void giveImageConfig(const std::string& imageId, std::string_view configJson);
    // The reply to a call with exactly these arguments, whatever the rules
    // would answer; name tells the scenario's files apart.
    void giveExactReply(const std::string& name, const std::vector<std::string>& args, std::string_view output,
                        int status);
    // Forgets the calls docker received so far.
    void forgetCalls();

    // Every argument vector docker received, in order.
    std::vector<std::vector<std::string>> dockerCalls() const;

    // Runs stackshot in work() with PATH set to bin().
    ProcessResult run(const std::vector<std::string>& args) const;
    // The same with another PATH, or none at all.
    ProcessResult runWithPath(const std::vector<std::string>& args, const std::optional<std::string>& path) const;
    // The same with another program name in argv[0].
    ProcessResult runAs(const std::string& argv0, const std::vector<std::string>& args) const;

private:
    ProcessResult runStackshot(const std::string& argv0, const std::vector<std::string>& args,
                               const std::optional<std::string>& path) const;

    fs::path root_;
    fs::path bin_;
    fs::path work_;
    fs::path scenario_;
};

void writeFile(const fs::path& path, std::string_view content);
std::string readFile(const fs::path& path);

// Links the fake docker into dir under the name docker.
void installFakeDocker(const fs::path& dir);

}  // namespace e2e
