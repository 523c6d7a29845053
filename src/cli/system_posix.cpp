#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "cli/system.h"
#include "compose/file_writer.h"

namespace cli {
namespace {

// One write per message where the system allows; partial writes are resumed.
// Failures to write console messages are ignored: there is nowhere to report them.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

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
    environment.console.out = [](std::string_view text) { writeAll(STDOUT_FILENO, text); };
    environment.console.err = [](std::string_view text) { writeAll(STDERR_FILENO, text); };
    environment.localTimestamp = localTimestamp;
    return environment;
}

}  // namespace cli
