// The batched inspection against single runs. The input describes a docker:
// containers with full IDs and one line of inspection output each, and the
// IDs the listing asks for (a full ID, a prefix of one or of several, or no
// container's), and whether an ID not found makes it exit with docker's 1 or
// podman's 125. Whatever the batches are cut into, every ID's result must be
// what its single run gives. A second mode feeds the matcher arbitrary
// output and checks that every text it hands out is the rest of a line
// whose full ID starts with that listed ID.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "docker/batch_inspection.h"
#include "fuzz_input.h"

namespace {

struct Engine {
    std::vector<std::string> fullIds;
    std::vector<std::string> outputs;
    unsigned long long notFoundStatus = 1;

    // docker's rule: the exact full ID, else the one full ID it prefixes.
    std::optional<std::size_t> resolve(const std::string& id) const {
        std::optional<std::size_t> found;
        for (std::size_t index = 0; index < fullIds.size(); ++index) {
            if (fullIds[index] == id) return index;
            if (!fullIds[index].starts_with(id)) continue;
            if (found) return std::nullopt;
            found = index;
        }
        return found;
    }

    docker::RunResult run(const std::vector<std::string>& args) const {
        if (args.size() < 4) return {{}, std::string("unexpected docker call"), 125};
        // The batch template prints the full ID first, for one ID as well.
        if (args[2] != docker::batchInspectionTemplate()) {
            const std::optional<std::size_t> found = resolve(args[3]);
            if (!found) return notFound({});
            return {outputs[*found] + "\n", std::nullopt, 0};
        }
        std::string printed;
        bool missing = false;
        for (std::size_t at = 3; at < args.size(); ++at) {
            const std::optional<std::size_t> found = resolve(args[at]);
            if (!found) {
                missing = true;
                continue;
            }
            printed += fullIds[*found] + " " + outputs[*found] + "\n";
        }
        if (missing) return notFound(printed);
        return {printed, std::nullopt, 0};
    }

    docker::RunResult notFound(std::string printed) const {
        return {std::move(printed), "exit status " + std::to_string(notFoundStatus), notFoundStatus};
    }
};

// Hex digits, as docker's IDs are, so that prefixes meet often.
std::vector<std::string> readIds(std::string_view piece) {
    std::vector<std::string> ids(1);
    for (unsigned char c : piece) {
        if (c == ',') {
            ids.emplace_back();
        } else {
            ids.back() += "0123456789abcdef"[c % 16];
        }
    }
    std::erase_if(ids, [](const std::string& id) { return id.empty(); });
    return ids;
}

bool isSameResult(const docker::InspectResult& a, const docker::InspectResult& b) {
    return a.inspection == b.inspection && a.error == b.error;
}

void checkAgainstSingleRuns(const std::vector<std::string>& pieces) {
    Engine engine;
    if (!pieces[0].empty() && (pieces[0][0] & 4)) engine.notFoundStatus = 125;
    for (const std::string& id : readIds(pieces[1])) {
        if (std::find(engine.fullIds.begin(), engine.fullIds.end(), id) != engine.fullIds.end()) continue;
        engine.fullIds.push_back(id);
        // docker prints one line per container, ended by a line feed alone.
        const std::size_t outputPiece = 3 + engine.outputs.size();
        std::string output = outputPiece < pieces.size() ? pieces[outputPiece] : std::string();
        output.resize(std::min(output.size(), output.find('\n')));
        while (output.ends_with('\r')) output.pop_back();
        engine.outputs.push_back(output);
    }
    const std::vector<std::string> listedIds = readIds(pieces[2]);
    const std::size_t budget = pieces[0].size() > 1 ? 150 + 4 * static_cast<unsigned char>(pieces[0][1]) : 30000;

    const docker::DockerRunner runner = [&](const std::vector<std::string>& args) { return engine.run(args); };
    const std::vector<docker::InspectResult> results = docker::inspectContainers(runner, listedIds, budget);
    if (results.size() != listedIds.size()) fuzzing::failWith("not one result per ID");
    for (std::size_t index = 0; index < listedIds.size(); ++index) {
        const docker::InspectResult single = docker::inspectContainer(runner, listedIds[index]);
        if (!isSameResult(results[index], single)) {
            fuzzing::failWith("ID " + listedIds[index] + " read otherwise in a batch: " +
                              results[index].error.value_or("no error") + " / single: " + single.error.value_or("no error"));
        }
    }
}

void checkMatcherOnArbitraryOutput(const std::vector<std::string>& pieces) {
    const std::vector<std::string> ids(pieces.begin() + 2, pieces.end());
    const std::string& output = pieces[1];
    const auto matched = docker::matchBatchOutput(output, ids);
    if (!matched) return;
    if (matched->size() != ids.size()) fuzzing::failWith("not one entry per ID");
    for (std::size_t index = 0; index < ids.size(); ++index) {
        if (!(*matched)[index]) continue;
        bool found = false;
        std::string_view rest = output;
        while (!found && !rest.empty()) {
            std::string_view line = rest.substr(0, rest.find('\n'));
            rest.remove_prefix(std::min(rest.size(), line.size() + 1));
            if (line.ends_with('\r')) line.remove_suffix(1);
            const std::size_t blank = line.find(' ');
            found = blank != std::string_view::npos && line.substr(0, blank).starts_with(ids[index]) &&
                    line.substr(blank + 1) == *(*matched)[index];
        }
        if (!found) fuzzing::failWith("ID " + fuzzing::showBytes(ids[index]) + " got a text no line of its own holds");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    if (pieces.size() < 3) pieces.resize(3);
    if (!pieces[0].empty() && (pieces[0][0] & 1)) {
        checkMatcherOnArbitraryOutput(pieces);
    } else {
        checkAgainstSingleRuns(pieces);
    }
    return 0;
}
