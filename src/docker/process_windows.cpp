#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "docker/process.h"
#include "docker/windows_command_line.h"
#include "windows/system_message.h"
#include "windows/utf16.h"

namespace docker {
namespace {

// Closes a handle when the scope ends, so that every early return of
// runProcess leaves nothing open.
class ScopedHandle {
public:
    ScopedHandle() = default;
    explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() { reset(); }

    HANDLE get() const { return handle_; }
    HANDLE* receive() {
        reset();
        return &handle_;
    }
    bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void reset() {
        if (valid()) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_ = nullptr;
};

bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
    const std::string_view end(suffix);
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

bool isBatchFile(const std::string& path) {
    return endsWithIgnoringCase(path, ".bat") || endsWithIgnoringCase(path, ".cmd");
}

std::wstring systemCommandInterpreter() {
    wchar_t directory[MAX_PATH];
    UINT length = GetSystemDirectoryW(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"cmd.exe";
    return std::wstring(directory, length) + L"\\cmd.exe";
}

// The application to start and its command line. A batch file is not an
// executable image: it has to be handed to the command interpreter. /s makes
// cmd drop exactly the outer pair of quotes around the rest, which then reaches
// the batch file as the usual quoted arguments; /d keeps AutoRun commands of
// the registry out of the child.
struct Launch {
    std::wstring application;
    std::wstring commandLine;
};

// cmd.exe reads these even inside double quotes (variables, escapes) or, after
// an argument's inner quote, as command separators and redirections. Container
// IDs come from docker's own output, so an argument holding one could make the
// interpreter run something else; such an argument is refused instead.
bool holdsCommandInterpreterSyntax(const std::string& argument) {
    return argument.find_first_of("%!^&|<>\r\n") != std::string::npos;
}

Launch prepareLaunch(const std::string& executablePath, const std::vector<std::string>& args) {
    if (!isBatchFile(executablePath)) {
        return {windows::wideFromUtf8(executablePath),
                windows::wideFromUtf8(buildWindowsCommandLine(executablePath, args))};
    }
    std::string inner = "\"" + executablePath + "\"";
    for (const std::string& argument : args) {
        inner += ' ';
        inner += quoteWindowsArgument(argument);
    }
    return {systemCommandInterpreter(),
            windows::wideFromUtf8("cmd.exe /d /s /c \"" + inner + "\"")};
}

HANDLE openNullDevice(DWORD access, SECURITY_ATTRIBUTES* inheritable) {
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, inheritable,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

RunResult startFailure(const std::string& executablePath, DWORD errorCode) {
    return {{}, "fork/exec " + executablePath + ": " + windows::systemMessage(errorCode)};
}

}  // namespace

RunResult runProcess(const std::string& executablePath, const std::vector<std::string>& args) {
    if (isBatchFile(executablePath)) {
        for (const std::string& argument : args) {
            if (holdsCommandInterpreterSyntax(argument)) {
                return {{}, "fork/exec " + executablePath + ": argument not safe for a batch file: " + argument};
            }
        }
    }

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;

    // Only the child's ends are inheritable; the tool starts one process at a
    // time, so no other child can pick them up.
    ScopedHandle outputRead;
    ScopedHandle outputWrite;
    if (!CreatePipe(outputRead.receive(), outputWrite.receive(), &inheritable, 0) ||
        !SetHandleInformation(outputRead.get(), HANDLE_FLAG_INHERIT, 0)) {
        return startFailure(executablePath, GetLastError());
    }
    ScopedHandle nullInput(openNullDevice(GENERIC_READ, &inheritable));
    if (!nullInput.valid()) return startFailure(executablePath, GetLastError());
    ScopedHandle nullError(openNullDevice(GENERIC_WRITE, &inheritable));
    if (!nullError.valid()) return startFailure(executablePath, GetLastError());

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullInput.get();
    startup.hStdOutput = outputWrite.get();
    startup.hStdError = nullError.get();

    Launch launch = prepareLaunch(executablePath, args);
    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::vector<wchar_t> commandLine(launch.commandLine.begin(), launch.commandLine.end());
    commandLine.push_back(L'\0');
    if (!CreateProcessW(launch.application.c_str(), commandLine.data(), nullptr, nullptr,
                        /*bInheritHandles=*/TRUE, 0, nullptr, nullptr, &startup, &started)) {
        return startFailure(executablePath, GetLastError());
    }
    ScopedHandle process(started.hProcess);
    ScopedHandle thread(started.hThread);

    // Without closing our copy of the write end the pipe would never report
    // its end, and the read below would wait forever.
    outputWrite.reset();
    nullInput.reset();
    nullError.reset();

    std::string output;
    char buffer[65536];
    for (;;) {
        DWORD received = 0;
        if (!ReadFile(outputRead.get(), buffer, sizeof buffer, &received, nullptr)) {
            // ERROR_BROKEN_PIPE is the normal end: every writer has closed.
            break;
        }
        if (received == 0) break;
        output.append(buffer, received);
    }

    WaitForSingleObject(process.get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode)) {
        return startFailure(executablePath, GetLastError());
    }
    if (exitCode != 0) return {std::move(output), formatExitStatus(exitCode), exitCode};
    return {std::move(output), std::nullopt, exitCode};
}

}  // namespace docker
