// A stand-in for the docker client: records every argument vector it is
// given and answers from the scenario folder named by FAKE_DOCKER_SCENARIO,
// by the same rules as the in-process stand-in. README.md next to this file
// describes the folder.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "call_log.h"
#include "docker_answers.h"
#include "scenario_folder.h"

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

// The output is written before the status takes effect, so a failing run can
// still print something the tool must ignore.
[[noreturn]] void finish(const test_support::DockerReply& reply) {
    std::fwrite(reply.output.data(), 1, reply.output.size(), stdout);
    std::fflush(stdout);
    if (reply.signal) {
        std::raise(*reply.signal);
        std::exit(unscriptedStatus);  // only reached where the signal does not end us
    }
    if (reply.startError) {
        std::fprintf(stderr, "fake docker: %s\n", reply.startError->c_str());
        std::exit(unscriptedStatus);
    }
    std::exit(reply.exitStatus);
}

int runFake(const std::optional<fs::path>& scenario, const std::vector<std::string>& args) {
    if (!scenario) {
        std::fprintf(stderr, "fake docker: FAKE_DOCKER_SCENARIO is not set\n");
        return unscriptedStatus;
    }
    std::size_t callNumber = fake_docker::recordCall(*scenario, args);
    test_support::DockerScript script = fake_docker::readScenario(*scenario, args, callNumber);
    std::optional<test_support::DockerReply> reply = test_support::answerDockerCall(script, args, callNumber);
    if (!reply) {
        std::fprintf(stderr, "fake docker: no reply scripted for %s\n", test_support::encodeCall(args).c_str());
        return unscriptedStatus;
    }
    finish(*reply);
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
