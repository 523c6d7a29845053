/*
 * Gathers a child's output chunk by chunk, then closes the pipe and waits, and maps how the child
 * ended to a RunResult. A read failure ends the loop but is only reported once the child is known
 * to have exited with 0.
 */
#include "platform/child_outcome.h"

#include <optional>

namespace platform {

RunResult collectChild(const std::string& executablePath, Child& child) {
    std::string output;
    std::optional<unsigned long> readError;
    constexpr std::size_t chunkSize = 64 * 1024;
    for (;;) {
        // Read straight into the output's own storage: a large output then
        // costs no second copy.
        std::size_t used = output.size();
        output.resize(used + chunkSize);
        OutputRead read = child.readOutput(output.data() + used, chunkSize);
        // Cuts off the unused tail of the chunk: with 100 bytes held and 10 received, the size
        // goes from 65636 to 110. End and Failed restore the old size.
        output.resize(used + (read.outcome == OutputRead::Outcome::Data ? read.received : 0));
        // Data with no bytes is not the end, so reading goes on.
        if (read.outcome == OutputRead::Outcome::Data) continue;
        if (read.outcome == OutputRead::Outcome::Failed) readError = read.errorCode;
        break;
    }
    child.closeOutput();

    ChildEnd end = child.waitForEnd();
    switch (end.outcome) {
        case ChildEnd::Outcome::WaitFailed:
            return {{}, "waiting for " + executablePath + ": " + end.reason};
        case ChildEnd::Outcome::Signalled:
            return {{}, end.reason};
        case ChildEnd::Outcome::Exited:
            break;
    }
    if (end.exitStatus != 0) return {std::move(output), formatExitStatus(end.exitStatus), end.exitStatus};
    if (readError) return {{}, "reading output of " + executablePath + ": " + child.describeError(*readError)};
    return {std::move(output), std::nullopt, end.exitStatus};
}

}  // namespace platform
