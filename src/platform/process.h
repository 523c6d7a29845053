#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The outcome of one child process: its whole standard output, or an error
// text ("exit status 1", "fork/exec PATH: REASON", ...). After a non-zero exit
// the output is still there for the few callers that can use it (a batched
// inspection that exits 1 for a vanished container); everyone else stops at
// the error.
struct RunResult {
    std::string output;
    std::optional<std::string> error;
    // Set when the program ran and exited normally, with status 0 or not.
    std::optional<unsigned long long> exitStatus = std::nullopt;
};

// Starts the program at executablePath with the given arguments (argv[0] is
// added by the platform code), stdin and stderr on the null device, stdout
// captured whole; waits with no time limit. A program is started directly,
// never through a shell, with one exception: Windows runs a batch file
// (.bat, .cmd) only through its command interpreter, cmd.exe, which then
// reads the command line as its own syntax; such a run is refused when the
// path or an argument holds text cmd.exe would act on (windows_batch_file.h).
// A path or argument that cannot be passed at all (findUnpassableArgument
// below) is refused on every platform.
// Implemented per platform in process_posix.cpp / process_windows.cpp.
RunResult runProcess(const std::string& executablePath, const std::vector<std::string>& args);

// Whether text can reach a program whole as one argument. A program gets its
// arguments as NUL-terminated strings (on Windows as one NUL-terminated
// command line), so at a NUL byte the argument, or the whole command line,
// would end: the program would see a shorter argument than was meant, and
// none of those after it on Windows.
bool canPassAsArgument(std::string_view text);

// What runProcess reports, before anything is started, when the path or an
// argument cannot be passed: "fork/exec PATH: argument holds a NUL byte"
// ("program path holds ..." for the path); nullopt when all can.
std::optional<std::string> findUnpassableArgument(const std::string& executablePath,
                                                  const std::vector<std::string>& args);

// "exit status N"; from 65536 on the status is written as 0x + lower-case hex.
std::string formatExitStatus(unsigned long long status);

// The longest command line Windows passes to a program, in UTF-16 units.
// POSIX systems allow far more, but whoever batches arguments keeps within
// this on every platform, so the same arguments make the same runs.
inline constexpr std::size_t maxCommandLineCharacters = 32767;

}  // namespace platform
