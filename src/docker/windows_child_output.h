#pragma once

#include <string>

#include "docker/process.h"

namespace docker {

// What ReadFile, WaitForSingleObject and GetExitCodeProcess reported, kept
// apart from the calls themselves so that the handling of every outcome runs
// (and is tested) on any host. Error codes are Win32's.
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

// A started child whose standard output is the read end of a pipe.
class WindowsChild {
public:
    virtual ~WindowsChild() = default;
    virtual PipeRead readOutput(char* buffer, unsigned long capacity) = 0;
    virtual void closeOutput() = 0;
    virtual ChildWait waitForExit() = 0;
    virtual ChildExitCode readExitCode() = 0;
    virtual std::string describeError(unsigned long errorCode) const = 0;
};

// Reads the child's output to its end, waits for it and reports the outcome
// the way runProcess does. Only a broken pipe (every writer gone) ends the
// output: a read that succeeds with no bytes is a writer's empty write, and
// any other failure is an error. A non-zero exit status is reported before a
// read failure, as the status explains the failure better.
RunResult collectWindowsChild(const std::string& executablePath, WindowsChild& child);

}  // namespace docker
