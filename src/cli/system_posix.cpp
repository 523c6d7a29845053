#include <unistd.h>

#include <ctime>
#include <string_view>

#include "cli/system.h"
#include "compose/file_writer.h"
#include "posix/write_all.h"

namespace cli {
namespace {

std::string localTimestamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
    return buffer;
}

}  // namespace

RunEnvironment systemEnvironment() {
    RunEnvironment environment;
    environment.runDocker = docker::runDocker;
    environment.writeFile = compose::writeWholeFile;
    // One write per message where the system allows. Failures to write console
    // messages are ignored: there is nowhere to report them.
    environment.console.out = [](std::string_view text) { posix::writeAll(STDOUT_FILENO, text); };
    environment.console.err = [](std::string_view text) { posix::writeAll(STDERR_FILENO, text); };
    environment.localTimestamp = localTimestamp;
    return environment;
}

}  // namespace cli
