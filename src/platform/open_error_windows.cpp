#include "platform/open_error_windows.h"

#include "platform/system_message.h"

namespace platform {

std::string openFailureReason(const std::wstring& widePath, DWORD errorCode) {
    if (errorCode == ERROR_ACCESS_DENIED) {
        DWORD attributes = GetFileAttributesW(widePath.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return "is a directory";
    }
    return systemMessage(errorCode);
}

}  // namespace platform
