/*
 * Gives the Windows tests files, folders and environment values, with paths held as UTF-8 and
 * widened for the system. TemporaryDirectory makes its folder on construction and keeps the name
 * in path_; file() builds names from it that writeBytes and readBytes can take.
 */
#include "test_support.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/utf16.h"

namespace testing_windows {

// A path with a leading slash is a host path: "/b/t.exe" gives "Z:\b\t.exe". Others come back
// unchanged.
std::string builtProgram(const char* buildPath) {
    std::string path = buildPath;
    if (path.empty() || path[0] != '/') return path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return "Z:" + path;
}

std::filesystem::path fsPath(std::string_view utf8Path) {
    return std::filesystem::path(platform::wideFromUtf8(utf8Path));
}

TemporaryDirectory::TemporaryDirectory() {
    wchar_t base[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, base);
    std::wstring root(base, length);
    // CreateDirectoryW fails on a name that exists, so a clash moves on to the next attempt
    // number.
    for (unsigned attempt = 0;; ++attempt) {
        std::wstring candidate = root + L"stackshot-test-" + std::to_wstring(GetCurrentProcessId()) +
                                 L"-" + std::to_wstring(GetTickCount64()) + L"-" +
                                 std::to_wstring(attempt);
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = platform::utf8FromWide(candidate);
            return;
        }
    }
}

TemporaryDirectory::~TemporaryDirectory() {
    // With an error code, remove_all reports file system errors there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(fsPath(path_), ignored);
}

std::string TemporaryDirectory::file(std::string_view name) const {
    return path_ + "\\" + std::string(name);
}

bool writeBytes(std::string_view utf8Path, std::string_view bytes) {
    std::ofstream out(fsPath(utf8Path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readBytes(std::string_view utf8Path) {
    std::ifstream in(fsPath(utf8Path), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::wstring> readVariable(const wchar_t* name) {
    // Cleared first so that an older error is not taken for this call's.
    SetLastError(ERROR_SUCCESS);
    DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::wstring();
    }
    std::wstring value(needed, L'\0');
    // The first call counts the terminating null, the second does not: "abc" gives 4, then 3.
    value.resize(GetEnvironmentVariableW(name, value.data(), needed));
    return value;
}

}  // namespace testing_windows
