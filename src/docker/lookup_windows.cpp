#include <windows.h>

#include <optional>
#include <string>

#include "docker/lookup.h"
#include "windows/utf16.h"

namespace docker {
namespace {

// A variable that is set but empty still counts (NoDefaultCurrentDirectoryInExePath
// works by its mere presence), so "unset" is told apart by the error code, not
// by the length.
std::optional<std::string> readEnvironmentVariable(const wchar_t* name) {
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(needed, L'\0');
    DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    if (length >= needed) return std::string();
    value.resize(length);
    return windows::utf8FromWide(value);
}

std::string readCurrentDirectory() {
    DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring directory(needed, L'\0');
    DWORD length = GetCurrentDirectoryW(needed, directory.data());
    if (length == 0 || length >= needed) return {};
    directory.resize(length);
    return windows::utf8FromWide(directory);
}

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
    HANDLE file = CreateFileW(windows::wideFromUtf8(path).c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    if (!known) return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                        information.nFileIndexLow};
}

class SystemFileProbe : public WindowsFileProbe {
public:
    bool isExistingNonDirectory(const std::string& path) const override {
        DWORD attributes = GetFileAttributesW(windows::wideFromUtf8(path).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }

    SameFileAnswer compareFiles(const std::string& first, const std::string& second) const override {
        std::optional<FileIdentity> a = identifyFile(first);
        std::optional<FileIdentity> b = identifyFile(second);
        if (!a || !b) return SameFileAnswer::CannotExamine;
        const bool same = a->volumeSerialNumber == b->volumeSerialNumber &&
                          a->fileIndexHigh == b->fileIndexHigh && a->fileIndexLow == b->fileIndexLow;
        return same ? SameFileAnswer::Yes : SameFileAnswer::No;
    }
};

}  // namespace

LookupResult findExecutable(const std::string& name) {
    WindowsLookupEnvironment environment;
    environment.Path = readEnvironmentVariable(L"PATH");
    environment.PathExt = readEnvironmentVariable(L"PATHEXT");
    environment.NoDefaultCurrentDirectory =
        readEnvironmentVariable(L"NoDefaultCurrentDirectoryInExePath").has_value();
    environment.CurrentDirectory = readCurrentDirectory();
    return lookPathWindows(name, environment, SystemFileProbe{});
}

}  // namespace docker
