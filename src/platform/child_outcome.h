#pragma once

#include <cstddef>
#include <string>

#include "platform/process.h"

namespace platform {

// What a started child with its standard output on a pipe goes through, the
// same on every platform: its output is read to the end, the pipe closed, the
// child waited for, and the outcome reported. The platform code supplies the
// calls; the rules live here once, and run (and are tested) on any host.

struct OutputRead {
    enum class Outcome { Data, End, Failed };
    Outcome outcome = Outcome::End;
    std::size_t received = 0;     // Data: how many bytes, possibly none
    unsigned long errorCode = 0;  // Failed: the system's code
};

struct ChildEnd {
    enum class Outcome { Exited, Signalled, WaitFailed };
    Outcome outcome = Outcome::Exited;
    unsigned long long exitStatus = 0;  // Exited
    std::string reason;                 // Signalled: "signal: killed"; WaitFailed: why
};

class Child {
public:
    virtual ~Child() = default;
    virtual OutputRead readOutput(char* buffer, std::size_t capacity) = 0;
    virtual void closeOutput() = 0;
    virtual ChildEnd waitForEnd() = 0;
    virtual std::string describeError(unsigned long errorCode) const = 0;
};

// Reads the child's output to its end, closes it, waits for the child and
// reports the outcome as runProcess does. Closing before the wait lets a
// child that still writes fail instead of blocking on a full pipe that
// nobody reads any more. A non-zero exit status is reported before a read
// failure, as the status explains the failure better; a signal or a failed
// wait loses the output.
RunResult collectChild(const std::string& executablePath, Child& child);

}  // namespace platform
