/*
 * Drains the child's output, closes the pipe, waits, and only then asks for the exit code, turning
 * the first decisive outcome into a RunResult. A read failure is held back in readError until the
 * exit status is known.
 */
#include "docker/windows_child_output.h"

#include <optional>

namespace docker {

RunResult collectWindowsChild(const std::string& executablePath, WindowsChild& child) {
    std::string output;
    std::optional<unsigned long> readError;
    char buffer[65536];
    for (;;) {
        PipeRead read = child.readOutput(buffer, sizeof buffer);
        if (!read.succeeded) {
            if (read.errorCode != kWin32BrokenPipe) readError = read.errorCode;
            break;
        }
        // A successful read of zero bytes appends nothing and the loop goes on.
        output.append(buffer, read.received);
    }
    // Closing before the wait lets a child that still writes fail instead of
    // blocking on a full pipe that nobody reads any more.
    child.closeOutput();

    const std::string waitFailure = "waiting for " + executablePath + ": ";
    ChildWait wait = child.waitForExit();
    if (wait.result == kWin32WaitFailed) return {{}, waitFailure + child.describeError(wait.errorCode)};
    if (wait.result != kWin32WaitObject0) {
        return {{}, waitFailure + "unexpected wait result " + std::to_string(wait.result)};
    }
    ChildExitCode exit = child.readExitCode();
    if (!exit.succeeded) return {{}, waitFailure + child.describeError(exit.errorCode)};

    const unsigned long long exitStatus = exit.code;
    // What was read before a failed read is still returned here, and the read error itself is
    // dropped.
    if (exitStatus != 0) return {std::move(output), formatExitStatus(exitStatus), exitStatus};
    if (readError) {
        // The child exited with 0 but its output is incomplete, so the partial text is discarded.
        return {{}, "reading output of " + executablePath + ": " + child.describeError(*readError)};
    }
    return {std::move(output), std::nullopt, exitStatus};
}

}  // namespace docker
