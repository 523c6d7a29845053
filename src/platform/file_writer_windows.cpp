#include <windows.h>

#include "platform/console_windows.h"
#include "platform/file_writer.h"
#include "platform/open_error_windows.h"
#include "platform/system_message.h"
#include "platform/utf16.h"
#include "platform/windows_output_way.h"

namespace platform {
namespace {

std::string systemError(const char* operation, const std::string& path, const std::string& reason) {
    return std::string(operation) + " " + path + ": " + reason;
}

std::string systemError(const char* operation, const std::string& path, DWORD errorCode) {
    return systemError(operation, path, systemMessage(errorCode));
}

std::string openError(const std::string& path, const std::wstring& widePath, DWORD errorCode) {
    return systemError("open", path, openFailureReason(widePath, errorCode));
}

// Whether the character device the writer opened is a console. GetConsoleMode
// needs read access, which the writer's handle lacks; the name opened again
// for reading reaches the same console (CON for reading is its input buffer,
// which answers just as well), while any other device answers no.
bool isConsoleDevice(HANDLE written, const std::wstring& widePath) {
    if (isConsoleHandle(written)) return true;
    HANDLE reader = CreateFileW(widePath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (reader == INVALID_HANDLE_VALUE) return false;
    const bool console = isConsoleHandle(reader);
    CloseHandle(reader);
    return console;
}

static_assert(kWin32FileTypeUnknown == FILE_TYPE_UNKNOWN);
static_assert(kWin32FileTypeDisk == FILE_TYPE_DISK);
static_assert(kWin32FileTypeChar == FILE_TYPE_CHAR);
static_assert(kWin32FileTypePipe == FILE_TYPE_PIPE);

}  // namespace

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
    // CreateFileW takes the empty name for a missing path; a missing file is
    // the plainer reason.
    if (path.empty()) return systemError("open", path, ERROR_FILE_NOT_FOUND);

    const std::wstring widePath = wideFromUtf8(path);
    // Not CREATE_ALWAYS: on an existing file it adds the given attributes to
    // the old ones and refuses hidden files. Opening and then cutting the file
    // to length zero leaves an existing file's attributes as they were; a new
    // one is created plain, without the read-only attribute.
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return openError(path, widePath, GetLastError());

    std::optional<std::string> failure;
    // Only a disk file has a length to cut: NUL, CON and pipes refuse
    // SetEndOfFile, and are written to as they are, a console as text.
    SetLastError(ERROR_SUCCESS);
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
        failure = systemError("truncate", path, GetLastError());
    } else {
        std::optional<std::string> reason;
        switch (chooseWindowsOutputWay(type, [&] { return isConsoleDevice(file, widePath); })) {
        case WindowsOutputWay::TruncateThenWriteBytes:
            if (!SetEndOfFile(file)) {
                failure = systemError("truncate", path, GetLastError());
            } else {
                reason = writeBytesToHandle(file, bytes);
            }
            break;
        case WindowsOutputWay::WriteToConsole:
            reason = writeConsoleText(file, bytes);
            break;
        case WindowsOutputWay::WriteBytes:
            reason = writeBytesToHandle(file, bytes);
            break;
        }
        if (reason) failure = systemError("write", path, *reason);
    }
    // A failed write is the one reported, even when the close fails too.
    if (!CloseHandle(file) && !failure) failure = systemError("close", path, GetLastError());
    return failure;
}

}  // namespace platform
