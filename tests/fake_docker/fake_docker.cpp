// A stand-in for the docker client: replays canned output and exit statuses
// from a scenario directory and records every argument vector it is given.
// README.md next to this file describes the scenario layout.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "call_log.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// Exit status for anything the scenario does not cover, so a test sees a
// failure that no canned answer produces by accident.
constexpr int unscriptedStatus = 125;

// The batched form of inspect puts the container's full ID before the
// usual template; the fake echoes it only for templates that ask for it.
constexpr std::string_view idPrefix = "{{.ID}} ";

struct Reply {
    std::string output;
    std::string status = "0";
};

fs::path pathFromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8FromPath(const fs::path& path) {
    std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// base/stem.out and base/stem.status; a missing .status means 0.
std::optional<Reply> readReply(const fs::path& base, const std::string& stem) {
    auto output = readFile(base / pathFromUtf8(stem + ".out"));
    auto status = readFile(base / pathFromUtf8(stem + ".status"));
    if (!output && !status) return std::nullopt;
    Reply reply;
    if (output) reply.output = *output;
    if (status) reply.status = *status;
    return reply;
}

bool isSuccess(const std::string& status) {
    return std::strtol(status.c_str(), nullptr, 10) == 0 && status.find("signal") == std::string::npos;
}

// Appends this call to calls.log and returns its number, counted from 1.
std::size_t recordCall(const fs::path& scenario, const std::vector<std::string>& args) {
    fs::path logPath = scenario / "calls.log";
    std::size_t earlierCalls = 0;
    if (auto log = readFile(logPath)) {
        for (char c : *log) earlierCalls += c == '\n';
    }
    std::ofstream log(logPath, std::ios::binary | std::ios::app);
    log << fake_docker::encodeCall(args) << '\n';
    return earlierCalls + 1;
}

std::optional<Reply> replyForExactCall(const fs::path& scenario, const std::vector<std::string>& args) {
    fs::path exact = scenario / "exact";
    std::error_code ignored;
    if (!fs::is_directory(exact, ignored)) return std::nullopt;
    std::string wanted = fake_docker::encodeCall(args);
    for (const auto& entry : fs::directory_iterator(exact)) {
        if (entry.path().extension() != ".args") continue;
        auto text = readFile(entry.path());
        if (!text) continue;
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
        if (*text != wanted) continue;
        return readReply(exact, utf8FromPath(entry.path().stem())).value_or(Reply{});
    }
    return std::nullopt;
}

Reply replyForInspect(const fs::path& scenario, const std::vector<std::string>& args) {
    // inspect --format TEMPLATE ID...
    if (args.size() < 4 || args[1] != "--format") return {"", std::to_string(unscriptedStatus)};
    std::vector<std::string> ids(args.begin() + 3, args.end());
    bool batched = ids.size() > 1;
    if (batched && fs::exists(scenario / "inspect-refuses-batch")) return {"", "1"};
    bool echoId = args[2].starts_with(idPrefix) && !fs::exists(scenario / "inspect-ignores-id-prefix");

    fs::path entries = scenario / "inspect";
    Reply result;
    bool anyMissing = false;
    for (const std::string& id : ids) {
        auto entry = readReply(entries, id);
        // A failing entry stands for a container docker cannot inspect; in a
        // batch that is indistinguishable from one that does not exist.
        if (!entry || (batched && !isSuccess(entry->status))) {
            anyMissing = true;
            continue;
        }
        if (echoId) {
            auto fullId = readFile(entries / pathFromUtf8(id + ".id"));
            result.output += fullId ? *fullId : id;
            result.output += ' ';
        }
        result.output += entry->output;
        if (!batched) result.status = entry->status;
    }
    if (anyMissing) result.status = std::to_string(1);  // not a literal: gcc 12 warns falsely on that assignment
    return result;
}

Reply replyFor(const fs::path& scenario, const std::vector<std::string>& args, std::size_t callNumber) {
    if (auto reply = readReply(scenario / "call", std::to_string(callNumber))) return *reply;
    if (auto reply = replyForExactCall(scenario, args)) return *reply;
    if (!args.empty() && args[0] == "ps") return readReply(scenario, "ps").value_or(Reply{});
    if (!args.empty() && args[0] == "inspect") return replyForInspect(scenario, args);
    std::fprintf(stderr, "fake docker: no reply scripted for %s\n", fake_docker::encodeCall(args).c_str());
    return {"", std::to_string(unscriptedStatus)};
}

[[noreturn]] void finish(const Reply& reply) {
    std::fwrite(reply.output.data(), 1, reply.output.size(), stdout);
    std::fflush(stdout);
    const std::string& status = reply.status;
    if (status.starts_with("signal ")) {
        std::raise(std::atoi(status.c_str() + 7));
        std::exit(unscriptedStatus);  // only reached where the signal does not end us
    }
    std::exit(static_cast<int>(std::strtol(status.c_str(), nullptr, 10)));
}

int runFake(const std::optional<fs::path>& scenario, const std::vector<std::string>& args) {
    if (!scenario) {
        std::fprintf(stderr, "fake docker: FAKE_DOCKER_SCENARIO is not set\n");
        return unscriptedStatus;
    }
    std::size_t callNumber = recordCall(*scenario, args);
    finish(replyFor(*scenario, args, callNumber));
}

}  // namespace

#ifdef _WIN32
static std::string utf8FromWide(const wchar_t* wide) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(size > 0 ? static_cast<std::size_t>(size - 1) : 0, '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(utf8FromWide(argv[i]));
    const wchar_t* scenario = _wgetenv(L"FAKE_DOCKER_SCENARIO");
    return runFake(scenario ? std::optional(fs::path(scenario)) : std::nullopt, args);
}
#else
int main(int argc, char** argv) {
    const char* scenario = std::getenv("FAKE_DOCKER_SCENARIO");
    return runFake(scenario ? std::optional(fs::path(scenario)) : std::nullopt,
                   std::vector<std::string>(argv + 1, argv + argc));
}
#endif
