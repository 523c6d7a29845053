/*
 * Gives each test a temporary directory of its own and runs the stackshot binary inside it, with a
 * fake docker in place of the real one. The give methods write reply files below scenario, run
 * starts the program with that directory named in its environment, and dockerCalls decodes the log
 * of calls found there afterwards. Replies have to be written before the run they are meant for,
 * and they stay for later runs until overwritten. The destructor removes the whole tree.
 */
#include "sandbox.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "call_log.h"

namespace e2e {

Sandbox::Sandbox() {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real path after the call.
    std::string pattern = (fs::temp_directory_path() / "stackshot-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    root_ = pattern;
    bin_ = root_ / "bin";
    work_ = root_ / "work";
    scenario_ = root_ / "scenario";
    fs::create_directory(bin_);
    fs::create_directory(work_);
    fs::create_directory(scenario_);
    fs::create_directory(scenario_ / "inspect");
    installFakeDocker(bin_);
}

Sandbox::~Sandbox() {
    // With an error_code remove_all reports failure without throwing, which matters in a
    // destructor; a directory that cannot be removed is left behind.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void Sandbox::givePs(std::string_view output, int status) {
    // Output and status are written together, so a second call replaces the earlier reply
    // completely, including a failure status.
    writeFile(scenario_ / "ps.out", output);
    writeFile(scenario_ / "ps.status", std::to_string(status));
}

void Sandbox::giveInspect(const std::string& id, std::string_view output, int status) {
    writeFile(scenario_ / "inspect" / (id + ".out"), output);
    writeFile(scenario_ / "inspect" / (id + ".status"), std::to_string(status));
}

void Sandbox::giveInspectStatusText(const std::string& id, std::string_view status) {
    // Takes free text such as "signal 9", which the numeric parameter of giveInspect cannot
    // express, and leaves the output file alone.
    writeFile(scenario_ / "inspect" / (id + ".status"), status);
}

void Sandbox::giveFullId(const std::string& id, std::string_view fullId) {
    writeFile(scenario_ / "inspect" / (id + ".id"), fullId);
}

// The file is empty, so its presence alone is the setting. It stays on for the life of the
// sandbox.
void Sandbox::setSwitch(const std::string& name) { writeFile(scenario_ / name, ""); }

void Sandbox::giveImageConfig(const std::string& imageId, std::string_view configJson) {
    constexpr std::string_view algorithm = "sha256:";
    // sha256:ab and plain ab both lead to image/ab.json, which keeps the colon out of the file
    // name.
    std::string hex = imageId.starts_with(algorithm) ? imageId.substr(algorithm.size()) : imageId;
    fs::create_directories(scenario_ / "image");
    writeFile(scenario_ / "image" / (hex + ".json"), configJson);
}

void Sandbox::giveExactReply(const std::string& name, const std::vector<std::string>& args, std::string_view output,
                             int status) {
    fs::path exact = scenario_ / "exact";
    // Unlike the constructor's setup, this may run several times; create_directories accepts a
    // directory that exists. A reply with a new name is added, one with a known name replaces the
    // old.
    fs::create_directories(exact);
    writeFile(exact / (name + ".args"), test_support::encodeCall(args) + "\n");
    writeFile(exact / (name + ".out"), output);
    writeFile(exact / (name + ".status"), std::to_string(status));
}

void Sandbox::forgetCalls() {
    std::error_code ignored;
    // Removing a log that does not exist is no error, so this may be called before the first run.
    fs::remove(scenario_ / "calls.log", ignored);
}

std::vector<std::vector<std::string>> Sandbox::dockerCalls() const {
    std::vector<std::vector<std::string>> calls;
    fs::path log = scenario_ / "calls.log";
    // No log means that docker was not called, which is a valid result and not a failure.
    if (!fs::exists(log)) return calls;
    std::string text = readFile(log);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        auto call = test_support::decodeCall(std::string_view(text).substr(start, end - start));
        // A line that cannot be decoded stops the test; skipping it would let a test pass with a
        // call missing.
        if (!call) throw std::runtime_error("unreadable calls.log line: " + text.substr(start, end - start));
        calls.push_back(*call);
        start = end + 1;
    }
    return calls;
}

ProcessResult Sandbox::run(const std::vector<std::string>& args) const {
    // PATH holds the bin directory alone, so a real docker on the machine cannot be found by a
    // path search.
    return runStackshot("stackshot", args, bin_.string());
}

ProcessResult Sandbox::runWithPath(const std::vector<std::string>& args, const std::optional<std::string>& path) const {
    // Without a value PATH is absent from the environment, which differs from an empty string,
    // where it is set to nothing.
    return runStackshot("stackshot", args, path);
}

ProcessResult Sandbox::runAs(const std::string& argv0, const std::vector<std::string>& args) const {
    // Changes only the name the program sees as its own; the executable started is the same.
    return runStackshot(argv0, args, bin_.string());
}

ProcessResult Sandbox::runStackshot(const std::string& argv0, const std::vector<std::string>& args,
                                    const std::optional<std::string>& path) const {
    ProcessRequest request;
    request.program = STACKSHOT_BINARY;
    request.argv.push_back(argv0);
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    if (path) request.environment.push_back("PATH=" + *path);
    request.environment.push_back("FAKE_DOCKER_SCENARIO=" + scenario_.string());
    // Sanitizer builds read their settings from the environment.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        // getenv gives null for an unset variable, which is then left out and not passed on as
        // empty.
        if (const char* value = std::getenv(name)) request.environment.push_back(std::string(name) + "=" + value);
    }
    // Relative file names in the arguments, such as out.yml, end up in the work directory, where
    // tests read them back.
    request.workingDirectory = work_.string();
    return runToCompletion(request);
}

void writeFile(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The link must be named docker to be found through PATH. create_symlink throws if that name
// already exists in dir.
void installFakeDocker(const fs::path& dir) { fs::create_symlink(FAKE_DOCKER_BINARY, dir / "docker"); }

}  // namespace e2e
