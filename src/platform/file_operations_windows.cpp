#include <windows.h>

#include <string>
#include <vector>

#include "platform/console_windows.h"
#include "platform/file_replacement.h"
#include "platform/file_writer.h"
#include "platform/open_error_windows.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace platform {
namespace {

// What a new file takes over from the one it replaces; read-only is never
// among them, since a read-only file is refused.
constexpr DWORD keptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE handleOf(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

InspectedTarget refused(std::string reason) { return {{}, std::move(reason)}; }

// The file a symbolic link or junction leads to, by its full name.
InspectedTarget finalPathOf(HANDLE file) {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    while (true) {
        const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return refused(systemMessage(GetLastError()));
        if (length < buffer.size()) {
            return {{FileTarget::Kind::File, utf8FromWide(std::wstring_view(buffer.data(), length))}, std::nullopt};
        }
        buffer.resize(length + 1);
    }
}

InspectedTarget inspect(const std::string& path) {
    // CreateFileW takes the empty name for a missing path; a missing file is
    // the plainer reason.
    if (path.empty()) return refused(systemMessage(ERROR_FILE_NOT_FOUND));
    const std::wstring widePath = wideFromUtf8(path);
    // Opened for writing as a write would open it, without changing it: a
    // read-only file or a folder is refused here, not replaced.
    HANDLE file = CreateFileW(widePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD errorCode = GetLastError();
        if (errorCode == ERROR_FILE_NOT_FOUND) return {{FileTarget::Kind::File, path}, std::nullopt};
        return refused(openFailureReason(widePath, errorCode));
    }
    InspectedTarget inspected{{FileTarget::Kind::File, path}, std::nullopt};
    SetLastError(ERROR_SUCCESS);
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != ERROR_SUCCESS) {
        inspected = refused(systemMessage(GetLastError()));
    } else if (type != FILE_TYPE_DISK) {
        // NUL, CON, a pipe: nothing to replace.
        inspected.target.kind = FileTarget::Kind::Device;
    } else {
        const DWORD attributes = GetFileAttributesW(widePath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            inspected = finalPathOf(file);
        }
    }
    CloseHandle(file);
    return inspected;
}

std::string newFileName(int attempt) {
    return ".stackshot-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64()) + "-" +
           std::to_string(attempt) + ".tmp";
}

CreatedFile createBeside(const std::string& replacedPath) {
    const DWORD old = GetFileAttributesW(wideFromUtf8(replacedPath).c_str());
    DWORD attributes = old == INVALID_FILE_ATTRIBUTES ? 0 : old & keptAttributes;
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    constexpr int attempts = 16;
    DWORD errorCode = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < attempts && errorCode == ERROR_FILE_EXISTS; ++attempt) {
        std::string path = pathBeside(replacedPath, newFileName(attempt), PathStyle::Windows);
        HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
        if (file != INVALID_HANDLE_VALUE) return {reinterpret_cast<FileHandle>(file), std::move(path), std::nullopt};
        errorCode = GetLastError();
    }
    return {0, {}, systemMessage(errorCode)};
}

std::optional<std::string> reasonUnless(BOOL succeeded) {
    if (succeeded) return std::nullopt;
    return systemMessage(GetLastError());
}

FileOperations systemOperations() {
    FileOperations operations;
    operations.inspect = inspect;
    operations.createBeside = createBeside;
    operations.write = [](FileHandle handle, std::string_view bytes) { return writeBytesToHandle(handleOf(handle), bytes); };
    operations.flush = [](FileHandle handle) { return reasonUnless(FlushFileBuffers(handleOf(handle))); };
    operations.close = [](FileHandle handle) { return reasonUnless(CloseHandle(handleOf(handle))); };
    operations.move = [](const std::string& from, const std::string& to) {
        return reasonUnless(MoveFileExW(wideFromUtf8(from).c_str(), wideFromUtf8(to).c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    };
    operations.remove = [](const std::string& path) { return reasonUnless(DeleteFileW(wideFromUtf8(path).c_str())); };
    operations.writeDirectly = writeWholeFile;
    return operations;
}

}  // namespace

FileSetOutcome writeFileSet(const FileSet& files) {
    return replaceFilesWhole(files, systemOperations(), PathStyle::Windows);
}

}  // namespace platform
