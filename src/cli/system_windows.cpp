#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/system.h"
#include "platform/console_windows.h"
#include "platform/file_set.h"

namespace cli {
namespace {

void writeStandard(DWORD which, std::string_view text) {
    HANDLE stream = GetStdHandle(which);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    // A console gets UTF-16 (platform/console_windows.h); a redirected
    // stream gets the bytes unchanged, so a file or pipe holds exactly what
    // the POSIX build would write. Failures to write console messages are
    // ignored: there is nowhere to report them.
    if (platform::isConsoleHandle(stream)) {
        platform::writeConsoleText(stream, text);
    } else {
        platform::writeBytesToHandle(stream, text);
    }
}

std::string localTimestamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04u/%02u/%02u %02u:%02u:%02u", unsigned{now.wYear},
                  unsigned{now.wMonth}, unsigned{now.wDay}, unsigned{now.wHour},
                  unsigned{now.wMinute}, unsigned{now.wSecond});
    return buffer;
}

}  // namespace

RunEnvironment systemEnvironment() {
    RunEnvironment environment;
    environment.runDocker = docker::runDocker;
    environment.writeFiles = platform::writeFileSet;
    environment.console.out = [](std::string_view text) { writeStandard(STD_OUTPUT_HANDLE, text); };
    environment.console.err = [](std::string_view text) { writeStandard(STD_ERROR_HANDLE, text); };
    environment.localTimestamp = localTimestamp;
    return environment;
}

}  // namespace cli
