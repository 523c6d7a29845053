/*
 * Turns a folder of small files into the DockerScript for a single call, and numbers calls through
 * calls.log in the same folder. recordCall comes first, since the number it returns selects the
 * numbered reply that readScenario loads. Nothing is kept in memory between runs: the count is
 * taken from the log each time. Absent files leave the script's defaults in place.
 */
#include "scenario_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "call_log.h"
#include "docker_answers.h"

namespace fake_docker {
namespace {

namespace fs = std::filesystem;

// Going through char8_t makes the path read the bytes as UTF-8 on Windows too, where a plain
// string is taken in the system's narrow encoding.
fs::path pathFromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string utf8FromPath(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// An empty file gives an empty string, not nullopt; binary mode keeps line ends as they are.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void dropLineEnds(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

// A decimal exit status, or "signal N".
void readStatus(const std::string& text, test_support::DockerReply& reply) {
    constexpr std::string_view signalWord = "signal ";
    if (text.starts_with(signalWord)) {
        reply.signal = std::atoi(text.c_str() + signalWord.size());
    } else {
        // strtol stops at the first character that is not a digit, so "3\n" gives 3 without
        // trimming; text with no number gives 0.
        reply.exitStatus = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
    }
}

// base/stem.out and base/stem.status; a missing .status means 0.
std::optional<test_support::DockerReply> readReply(const fs::path& base, const std::string& stem) {
    auto output = readFile(base / pathFromUtf8(stem + ".out"));
    auto status = readFile(base / pathFromUtf8(stem + ".status"));
    // Either file is enough: a lone .status holding 1 means no output and exit status 1.
    if (!output && !status) return std::nullopt;
    test_support::DockerReply reply;
    if (output) reply.output = *output;
    if (status) readStatus(*status, reply);
    return reply;
}

void readExactReplies(const fs::path& scenario, test_support::DockerScript& script) {
    fs::path exact = scenario / "exact";
    std::error_code ignored;
    if (!fs::is_directory(exact, ignored)) return;
    for (const auto& entry : fs::directory_iterator(exact)) {
        if (entry.path().extension() != ".args") continue;
        auto line = readFile(entry.path());
        if (!line) continue;
        dropLineEnds(*line);
        // decodeCall accepts nothing after the closing bracket, so the line ends had to go first;
        // a file that does not decode is skipped.
        auto args = test_support::decodeCall(*line);
        if (!args) continue;
        auto reply = readReply(exact, utf8FromPath(entry.path().stem()));
        // An .args file with neither .out nor .status beside it answers with empty output and
        // status 0.
        script.exactReplies.emplace_back(std::move(*args), reply.value_or(test_support::DockerReply{}));
    }
}

void readContainers(const fs::path& scenario, const std::vector<std::string>& ids, test_support::DockerScript& script) {
    fs::path entries = scenario / "inspect";
    for (const std::string& id : ids) {
        auto inspection = readReply(entries, id);
        // Checked before the map is touched, so an ID without reply files gets no entry and counts
        // as not found, even if it has an .id file.
        if (!inspection) continue;
        test_support::ScriptedContainer& container = script.containers[id];
        container.inspection = std::move(*inspection);
        // Not trimmed: a line feed at the end of the .id file would be printed as part of the ID.
        if (auto fullId = readFile(entries / pathFromUtf8(id + ".id"))) container.fullId = std::move(*fullId);
    }
}

// Named by the ID without its "sha256:": a colon cannot be part of a
// Windows file name.
void readImages(const fs::path& scenario, const std::vector<std::string>& ids, test_support::DockerScript& script) {
    constexpr std::string_view digestAlgorithm = "sha256:";
    for (const std::string& id : ids) {
        std::string stem = id.starts_with(digestAlgorithm) ? id.substr(digestAlgorithm.size()) : id;
        auto config = readFile(scenario / "image" / pathFromUtf8(stem + ".json"));
        if (!config) continue;
        dropLineEnds(*config);
        // Keyed by the ID as asked for: "sha256:ab12" is read from ab12.json but looked up under
        // its full text.
        script.imageConfigs[id] = std::move(*config);
    }
}

}  // namespace

std::size_t recordCall(const fs::path& scenario, const std::vector<std::string>& args) {
    fs::path logPath = scenario / "calls.log";
    std::size_t earlierCalls = 0;
    if (auto log = readFile(logPath)) {
        // encodeCall escapes line feeds inside arguments, so line feeds count calls exactly: two
        // in the log make this call number 3.
        for (char c : *log) earlierCalls += c == '\n';
    }
    std::ofstream log(logPath, std::ios::binary | std::ios::app);
    log << test_support::encodeCall(args) << '\n';
    return earlierCalls + 1;
}

test_support::DockerScript readScenario(const fs::path& scenario, const std::vector<std::string>& args,
                                        std::size_t callNumber) {
    test_support::DockerScript script;
    if (auto reply = readReply(scenario / "call", std::to_string(callNumber))) script.callReplies[callNumber] = *reply;
    readExactReplies(scenario, script);
    script.ps = readReply(scenario, "ps").value_or(test_support::DockerReply{});
    // Only the presence of a switch file matters; its content is not read.
    script.inspectRefusesBatches = fs::exists(scenario / "inspect-refuses-batch");
    script.inspectIgnoresIdPrefix = fs::exists(scenario / "inspect-ignores-id-prefix");
    script.playsPodman = fs::exists(scenario / "plays-podman");
    readContainers(scenario, test_support::containerIdsInspected(args), script);
    readImages(scenario, test_support::imageIdsInspected(args), script);
    return script;
}

}  // namespace fake_docker
