/*
 * Gathers what the Windows search needs from the live system and runs lookPathWindows on it.
 * findExecutable reads three environment variables and the current directory, gives up on the
 * first read that failed, and packs the values into a WindowsLookupEnvironment. During the search
 * SystemFileProbe answers the file questions: attributes tell whether a candidate exists, and
 * volume and index numbers tell whether two paths lead to one file. Text is UTF-8 outside the
 * system calls and UTF-16 inside them.
 */
#include <windows.h>

#include <optional>
#include <string>

#include "platform/lookup.h"
#include "platform/windows_sized_string.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace platform {
namespace {

// The value of a variable (nullopt when unset), or the reason it could not be
// read. A variable that is set but empty still counts
// (NoDefaultCurrentDirectoryInExePath works by its mere presence), so "unset"
// is told apart by the error code, not by the length.
struct VariableRead {
    std::optional<std::string> value;
    std::optional<std::string> error;
};

VariableRead readEnvironmentVariable(const wchar_t* name) {
    SizedStringResult read = querySizedString([name](wchar_t* buffer, unsigned long capacity) {
        // A zero result can mean an empty value as well as a failure, and a successful call need
        // not reset the last error. Clearing it first keeps an older code from being taken for
        // this call's.
        SetLastError(ERROR_SUCCESS);
        DWORD result = GetEnvironmentVariableW(name, buffer, capacity);
        return SizedStringCall{result, GetLastError()};
    });
    // Unset leaves both members empty, while a variable set to nothing comes back as an empty
    // string in value.
    if (read.errorCode == ERROR_ENVVAR_NOT_FOUND) return {};
    if (read.errorCode) {
        return {std::nullopt, "reading " + utf8FromWide(name) + ": " + systemMessage(*read.errorCode)};
    }
    return {utf8FromWide(read.value), std::nullopt};
}

// Fills exactly one member: there is no "unset" case here, so any error code is a failure.
VariableRead readCurrentDirectory() {
    SizedStringResult read = querySizedString([](wchar_t* buffer, unsigned long capacity) {
        SetLastError(ERROR_SUCCESS);
        DWORD result = GetCurrentDirectoryW(capacity, buffer);
        return SizedStringCall{result, GetLastError()};
    });
    if (read.errorCode) return {std::nullopt, "reading the current directory: " + systemMessage(*read.errorCode)};
    return {utf8FromWide(read.value), std::nullopt};
}

// The system gives the file index as two 32-bit halves; both must agree, together with the volume,
// because an index is unique only within its volume.
struct FileIdentity {
    DWORD volumeSerialNumber;
    DWORD fileIndexHigh;
    DWORD fileIndexLow;
};

// Two names are the same file when volume and file index agree: names alone
// cannot tell, with short names, links and differently spelled paths.
std::optional<FileIdentity> identifyFile(const std::string& path) {
    // No access rights are needed to read the identity; backup semantics
    // would also let a directory be opened.
    HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    // Closed before the result is looked at, so the failure path releases the handle too.
    CloseHandle(file);
    if (!known) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

// The header writes these codes as plain numbers to stay usable without windows.h; a number that
// differs from the system's stops the build here.
static_assert(kWin32FileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kWin32PathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(kWin32InvalidDrive == ERROR_INVALID_DRIVE);
static_assert(kWin32NotReady == ERROR_NOT_READY);
static_assert(kWin32BadNetPath == ERROR_BAD_NETPATH);
static_assert(kWin32NetNameDeleted == ERROR_NETNAME_DELETED);
static_assert(kWin32BadDevType == ERROR_BAD_DEV_TYPE);
static_assert(kWin32BadNetName == ERROR_BAD_NET_NAME);
static_assert(kWin32SemTimeout == ERROR_SEM_TIMEOUT);
static_assert(kWin32InvalidName == ERROR_INVALID_NAME);
static_assert(kWin32BadPathname == ERROR_BAD_PATHNAME);
static_assert(kWin32Directory == ERROR_DIRECTORY);
static_assert(kWin32NetworkUnreachable == ERROR_NETWORK_UNREACHABLE);
static_assert(kWin32HostUnreachable == ERROR_HOST_UNREACHABLE);
static_assert(kWin32LogonFailure == ERROR_LOGON_FAILURE);

class SystemFileProbe : public WindowsFileProbe {
public:
    CandidateAnswer examineCandidate(const std::string& path) const override {
        DWORD attributes = GetFileAttributesW(wideFromUtf8(path).c_str());
        // A directory is reported as not found, without an error, so it counts as absent:
        // attributes 0x20 (archive) give found = true, 0x10 (directory) gives false.
        if (attributes != INVALID_FILE_ATTRIBUTES) return {(attributes & FILE_ATTRIBUTE_DIRECTORY) == 0, std::nullopt};
        DWORD error = GetLastError();
        // Code 2 (file not found) yields a plain "absent"; code 5 (access denied) goes on to the
        // error text below.
        if (namesNothing(error)) return {};
        return {false, "cannot examine " + path + ": " + systemMessage(error)};
    }

    SameFileAnswer compareFiles(const std::string& first, const std::string& second) const override {
        std::optional<FileIdentity> a = identifyFile(first);
        std::optional<FileIdentity> b = identifyFile(second);
        // One unidentified file is enough to leave the question open; answering No would claim a
        // difference that was never established.
        if (!a || !b) return SameFileAnswer::CannotExamine;
        const bool same = a->volumeSerialNumber == b->volumeSerialNumber &&
                          a->fileIndexHigh == b->fileIndexHigh && a->fileIndexLow == b->fileIndexLow;
        return same ? SameFileAnswer::Yes : SameFileAnswer::No;
    }
};

}  // namespace

LookupResult findExecutable(const std::string& name) {
    const VariableRead path = readEnvironmentVariable(L"PATH");
    const VariableRead pathExt = readEnvironmentVariable(L"PATHEXT");
    const VariableRead noDefaultCurrentDirectory = readEnvironmentVariable(L"NoDefaultCurrentDirectoryInExePath");
    const VariableRead currentDirectory = readCurrentDirectory();
    // Checked in this order, so PATH's error is the one reported when several reads fail. An unset
    // variable carries no error and passes.
    for (const VariableRead* read : {&path, &pathExt, &noDefaultCurrentDirectory, &currentDirectory}) {
        if (read->error) return {{}, "exec: \"" + name + "\": " + *read->error};
    }
    WindowsLookupEnvironment environment;
    environment.Path = path.value;
    environment.PathExt = pathExt.value;
    environment.NoDefaultCurrentDirectory = noDefaultCurrentDirectory.value.has_value();
    // The loop above has returned on any error, so a value is present here and the empty fallback
    // is not used.
    environment.CurrentDirectory = currentDirectory.value.value_or(std::string());
    return lookPathWindows(name, environment, SystemFileProbe{});
}

}  // namespace platform
