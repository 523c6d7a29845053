/*
 * Trims the system's message by lowering a length, from the end backwards, and leaves the buffer
 * as it is.
 */
#include "windows/system_message.h"

#include <windows.h>

#include "windows/utf16.h"

namespace windows {

std::string systemMessage(unsigned long errorCode) {
    wchar_t buffer[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, errorCode, 0, buffer,
                                  static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    // Line breaks and spaces go first, since the full stop stands before them; only one stop is
    // taken.
    while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                          buffer[length - 1] == L' ')) {
        --length;
    }
    if (length > 0 && buffer[length - 1] == L'.') --length;
    // No message, or nothing left of it: code 5 would give "Windows error 5".
    if (length == 0) return "Windows error " + std::to_string(errorCode);
    return utf8FromWide(std::wstring_view(buffer, length));
}

}  // namespace windows
