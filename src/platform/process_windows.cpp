#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/system_message.h"
#include "platform/utf16.h"
#include "platform/windows_batch_file.h"
#include "platform/windows_child.h"
#include "platform/windows_command_line.h"
#include "platform/windows_sized_string.h"

namespace platform {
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

SizedStringResult systemCommandInterpreter() {
    return findCommandInterpreter([](wchar_t* buffer, unsigned long capacity) {
        SetLastError(ERROR_SUCCESS);
        UINT result = GetSystemDirectoryW(buffer, capacity);
        return SizedStringCall{result, GetLastError()};
    });
}

// The application to start and its command line. A batch file is not an
// executable image: it has to be handed to the command interpreter. /s makes
// cmd drop exactly the outer pair of quotes around the rest, which then reaches
// the batch file as the usual quoted arguments; /d keeps AutoRun commands of
// the registry out of the child.
struct Launch {
    std::wstring application;
    std::wstring commandLine;
    std::optional<DWORD> errorCode;  // set when the interpreter cannot be named
};

Launch prepareLaunch(const std::string& executablePath, const std::vector<std::string>& args) {
    if (!isBatchFile(executablePath)) {
        return {wideFromUtf8(executablePath),
                wideFromUtf8(buildWindowsCommandLine(executablePath, args)), std::nullopt};
    }
    std::string inner = "\"" + executablePath + "\"";
    for (const std::string& argument : args) {
        inner += ' ';
        inner += quoteWindowsArgument(argument);
    }
    SizedStringResult interpreter = systemCommandInterpreter();
    return {std::move(interpreter.value), wideFromUtf8("cmd.exe /d /s /c \"" + inner + "\""),
            interpreter.errorCode};
}

HANDLE openNullDevice(DWORD access, SECURITY_ATTRIBUTES* inheritable) {
    return CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, inheritable,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

RunResult startFailure(const std::string& executablePath, DWORD errorCode) {
    return {{}, "fork/exec " + executablePath + ": " + systemMessage(errorCode, executablePath)};
}

// The attribute list that names the only handles the child may inherit:
// without it, every inheritable handle of this process would reach the child,
// including a pipe end that another thread of a host program made inheritable
// for its own child.
class InheritedHandles {
public:
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    ~InheritedHandles() {
        if (initialized_) DeleteProcThreadAttributeList(list());
    }

    // 0 on success, otherwise the system's error code.
    DWORD prepare() {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        if (size == 0) return GetLastError();
        storage_.resize(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size)) return GetLastError();
        initialized_ = true;
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
            return GetLastError();
        }
        return 0;
    }
    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data()); }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> storage_;
    bool initialized_ = false;
};

class PipeChild : public WindowsChild {
public:
    PipeChild(ScopedHandle& output, HANDLE process) : output_(output), process_(process) {}

    void closeOutput() override { output_.reset(); }
    std::string describeError(unsigned long errorCode) const override { return systemMessage(errorCode); }

protected:
    PipeRead readPipe(char* buffer, unsigned long capacity) override {
        DWORD received = 0;
        if (ReadFile(output_.get(), buffer, capacity, &received, nullptr)) return {true, received, 0};
        return {false, 0, GetLastError()};
    }
    ChildWait waitForProcess() override {
        DWORD result = WaitForSingleObject(process_, INFINITE);
        return {result, result == WAIT_FAILED ? GetLastError() : 0};
    }
    ChildExitCode readExitCode() override {
        DWORD code = 0;
        if (GetExitCodeProcess(process_, &code)) return {true, code, 0};
        return {false, 0, GetLastError()};
    }

private:
    ScopedHandle& output_;
    HANDLE process_;
};

static_assert(kWin32BrokenPipe == ERROR_BROKEN_PIPE);
static_assert(kWin32WaitObject0 == WAIT_OBJECT_0);
static_assert(kWin32WaitFailed == WAIT_FAILED);
static_assert(kWin32InsufficientBuffer == ERROR_INSUFFICIENT_BUFFER);

}  // namespace

RunResult runProcess(const std::string& executablePath, const std::vector<std::string>& args) {
    if (std::optional<std::string> unpassable = findUnpassableArgument(executablePath, args)) return {{}, unpassable};
    if (isBatchFile(executablePath)) {
        if (std::optional<std::string> unsafe = findUnsafeBatchText(executablePath, args)) {
            return {{}, "fork/exec " + executablePath + ": " + *unsafe};
        }
    }

    SECURITY_ATTRIBUTES inheritable{};
    inheritable.nLength = sizeof inheritable;
    inheritable.bInheritHandle = TRUE;

    // Only the child's ends are inheritable, and the child is handed exactly
    // these three (InheritedHandles).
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

    Launch launch = prepareLaunch(executablePath, args);
    if (launch.errorCode) return startFailure(executablePath, *launch.errorCode);

    InheritedHandles inherited({nullInput.get(), outputWrite.get(), nullError.get()});
    if (DWORD error = inherited.prepare()) return startFailure(executablePath, error);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = nullInput.get();
    startup.StartupInfo.hStdOutput = outputWrite.get();
    startup.StartupInfo.hStdError = nullError.get();
    startup.lpAttributeList = inherited.list();

    PROCESS_INFORMATION started{};
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::vector<wchar_t> commandLine(launch.commandLine.begin(), launch.commandLine.end());
    commandLine.push_back(L'\0');
    if (!CreateProcessW(launch.application.c_str(), commandLine.data(), nullptr, nullptr,
                        /*bInheritHandles=*/TRUE, EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &started)) {
        return startFailure(executablePath, GetLastError());
    }
    ScopedHandle process(started.hProcess);
    ScopedHandle thread(started.hThread);

    // Without closing our copy of the write end the pipe would never report
    // its end, and the read below would wait forever.
    outputWrite.reset();
    nullInput.reset();
    nullError.reset();

    PipeChild child(outputRead, process.get());
    return collectChild(executablePath, child);
}

}  // namespace platform
