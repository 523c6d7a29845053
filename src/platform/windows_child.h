#pragma once

#include <string>

#include "platform/child_outcome.h"

namespace platform {

// A child as the Win32 calls report it. ReadFile, WaitForSingleObject and
// GetExitCodeProcess are the derived class's; what their answers mean is
// decided here, in portable code, so those rules are tested on any host.
// Error codes are Win32's.

struct PipeRead {
    bool succeeded = false;
    unsigned long received = 0;
    unsigned long errorCode = 0;
};
struct ChildWait {
    unsigned long result = 0;  // WAIT_OBJECT_0, WAIT_FAILED, ...
    unsigned long errorCode = 0;
};
struct ChildExitCode {
    bool succeeded = false;
    unsigned long code = 0;
    unsigned long errorCode = 0;
};

inline constexpr unsigned long kWin32BrokenPipe = 109;          // ERROR_BROKEN_PIPE
inline constexpr unsigned long kWin32WaitObject0 = 0;           // WAIT_OBJECT_0
inline constexpr unsigned long kWin32WaitFailed = 0xFFFFFFFFul; // WAIT_FAILED

class WindowsChild : public Child {
public:
    // Only a broken pipe (every writer gone) ends the output: a read that
    // succeeds with no bytes is a writer's empty write, and any other failure
    // is an error.
    OutputRead readOutput(char* buffer, std::size_t capacity) final;
    // The wait, then the exit code; a failure of either, or a wait that ends
    // for another reason than the child's end, is a failed wait.
    ChildEnd waitForEnd() final;

protected:
    virtual PipeRead readPipe(char* buffer, unsigned long capacity) = 0;
    virtual ChildWait waitForProcess() = 0;
    virtual ChildExitCode readExitCode() = 0;
};

}  // namespace platform
