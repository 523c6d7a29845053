/*
 * Runs a program to its end and collects its exit code and output. createCapture opens one file
 * per stream, runTool hands both to the child as its standard handles, waits, closes its own
 * handles and then reads the files back through readBytes. Runs that share a scratch directory
 * reuse the same two file names, so they must not overlap.
 */
#include "tool_runner.h"

#include <windows.h>

#include "platform/windows_command_line.h"
#include "test_support.h"
#include "platform/utf16.h"

namespace testing_windows {
namespace {

HANDLE createCapture(const std::string& path) {
    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    // The child can use the handle only if it is inheritable and CreateProcessW is also told to
    // inherit, hence TRUE there.
    inheritable.bInheritHandle = TRUE;
    return CreateFileW(platform::wideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                       &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingDirectory, const std::string& scratchDirectory) {
    const std::string outPath = scratchDirectory + "\\tool-stdout.txt";
    const std::string errPath = scratchDirectory + "\\tool-stderr.txt";
    HANDLE out = createCapture(outPath);
    HANDLE err = createCapture(errPath);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;

    // Kept in a writable string because CreateProcessW may modify the command line buffer it is
    // given.
    std::wstring commandLine =
        platform::wideFromUtf8(platform::buildWindowsCommandLine(program, args));
    PROCESS_INFORMATION started{};
    ToolRun run;
    if (CreateProcessW(platform::wideFromUtf8(program).c_str(), commandLine.data(), nullptr, nullptr,
                       TRUE, 0, nullptr, platform::wideFromUtf8(workingDirectory).c_str(), &startup,
                       &started)) {
        // The exit code is final only once the process has ended; before that the call would
        // report it as still active.
        WaitForSingleObject(started.hProcess, INFINITE);
        GetExitCodeProcess(started.hProcess, &run.exitCode);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    } else {
        run.exitCode = 0xdeadu;
        run.err = "could not start " + program;
    }
    CloseHandle(out);
    CloseHandle(err);
    run.out = readBytes(outPath);
    // A start failure has already put its message in err, which the empty capture file must not
    // overwrite.
    if (run.err.empty()) run.err = readBytes(errPath);
    return run;
}

}  // namespace testing_windows
