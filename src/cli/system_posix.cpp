#include <unistd.h>

#include <ctime>
#include <string_view>

#include "cli/system.h"
#include "platform/file_set.h"
#include "platform/write_all.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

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

// glibc maps each large block anew and unmaps it when freed, raising the
// size it maps from only after each free. A list or buffer grown by doubling
// (ten thousands of ports, a long docker output) then gets fresh pages from
// the kernel on every step: more than a third of such a run's CPU went to
// page faults. From the heap, freed blocks are used again.
void keepLargeBlocksOnTheHeap() {
#ifdef __GLIBC__
    constexpr int largestHeapBlock = 32 * 1024 * 1024;  // glibc's upper limit
    mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    // Nor give the heap's top back after each large free, to fault it in again.
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

}  // namespace

RunEnvironment systemEnvironment() {
    keepLargeBlocksOnTheHeap();
    RunEnvironment environment;
    environment.runDocker = docker::runDocker;
    environment.writeFiles = platform::writeFileSet;
    // One write per message where the system allows. Failures to write console
    // messages are ignored: there is nowhere to report them.
    environment.console.out = [](std::string_view text) { platform::writeAll(STDOUT_FILENO, text); };
    environment.console.err = [](std::string_view text) { platform::writeAll(STDERR_FILENO, text); };
    environment.localTimestamp = localTimestamp;
    return environment;
}

}  // namespace cli
