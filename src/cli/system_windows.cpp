#include <windows.h>

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/system.h"
#include "platform/chunked_write.h"
#include "platform/file_writer.h"
#include "platform/utf16.h"

namespace cli {
namespace {

// A console shows what it is given in its own code page, which is rarely
// UTF-8; handing it UTF-16 shows the text as meant. A redirected stream gets
// the bytes unchanged, so a file or pipe holds exactly what the POSIX build
// would write. Failures to write console messages are ignored: there is
// nowhere to report them.
void writeToConsole(HANDLE console, std::string_view text) {
    std::wstring wide = platform::wideFromUtf8(text);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
        // Older consoles refuse very large writes; a cut never splits a pair.
        DWORD chunk = rest.size() > 16384 ? 16384 : static_cast<DWORD>(rest.size());
        if (chunk < rest.size() && IS_HIGH_SURROGATE(rest[chunk - 1])) --chunk;
        DWORD written = 0;
        if (!WriteConsoleW(console, rest.data(), chunk, &written, nullptr) || written == 0) return;
        rest.remove_prefix(written);
    }
}

void writeToFile(HANDLE file, std::string_view text) {
    platform::writeInChunks(
        text, INT_MAX,
        [file](const char* data, unsigned long size) {
            DWORD written = 0;
            const bool succeeded = WriteFile(file, data, size, &written, nullptr) != 0;
            return platform::ChunkWrite{succeeded, written, 0};
        },
        [](unsigned long) { return std::string(); });
}

void writeStandard(DWORD which, std::string_view text) {
    HANDLE stream = GetStdHandle(which);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0;
    if (GetConsoleMode(stream, &mode)) {
        writeToConsole(stream, text);
    } else {
        writeToFile(stream, text);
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
    environment.writeFile = platform::writeWholeFile;
    environment.console.out = [](std::string_view text) { writeStandard(STD_OUTPUT_HANDLE, text); };
    environment.console.err = [](std::string_view text) { writeStandard(STD_ERROR_HANDLE, text); };
    environment.localTimestamp = localTimestamp;
    return environment;
}

}  // namespace cli
