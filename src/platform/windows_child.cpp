/*
 * Turns the raw Win32 answers of the derived class's three calls into portable outcomes.
 * readOutput sorts one pipe read into data, end or failure, and waitForEnd asks for the exit code
 * only once the wait has reported the process as ended.
 */
#include "platform/windows_child.h"

#include <climits>

namespace platform {

OutputRead WindowsChild::readOutput(char* buffer, std::size_t capacity) {
    // ReadFile takes a DWORD count.
    const auto count = capacity > ULONG_MAX ? ULONG_MAX : static_cast<unsigned long>(capacity);
    PipeRead read = readPipe(buffer, count);
    if (read.succeeded) return {OutputRead::Outcome::Data, read.received, 0};
    if (read.errorCode == kWin32BrokenPipe) return {OutputRead::Outcome::End, 0, 0};
    return {OutputRead::Outcome::Failed, 0, read.errorCode};
}

ChildEnd WindowsChild::waitForEnd() {
    ChildWait wait = waitForProcess();
    if (wait.result == kWin32WaitFailed) return {ChildEnd::Outcome::WaitFailed, 0, describeError(wait.errorCode)};
    if (wait.result != kWin32WaitObject0) {
        return {ChildEnd::Outcome::WaitFailed, 0, "unexpected wait result " + std::to_string(wait.result)};
    }
    // For a process still running, GetExitCodeProcess succeeds with STILL_ACTIVE, which would pass
    // for a real exit code.
    ChildExitCode exit = readExitCode();
    if (!exit.succeeded) return {ChildEnd::Outcome::WaitFailed, 0, describeError(exit.errorCode)};
    return {ChildEnd::Outcome::Exited, exit.code, {}};
}

}  // namespace platform
