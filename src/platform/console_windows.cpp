/*
 * Adapts WriteConsoleW and WriteFile to the shared chunked write loop. Each lambda makes one
 * system call and packs its result, count and last error into a ChunkWrite; the loop decides
 * whether to go on, and systemMessage words a failure.
 */
#include "platform/console_windows.h"

#include "platform/chunked_write.h"
#include "platform/system_message.h"
#include "text/wtf8.h"

namespace platform {

bool isConsoleHandle(HANDLE handle) {
    DWORD mode = 0;
    // The mode is discarded; whether the call succeeds is the answer.
    return GetConsoleMode(handle, &mode) != 0;
}

std::optional<std::string> writeConsoleText(HANDLE console, std::string_view text) {
    // The cast from char16_t to wchar_t pointers below relies on equal unit sizes.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    // Older consoles refuse very large writes.
    constexpr unsigned long maxChunk = 16384;
    return writeUtf16InChunks(
        text::convertWtf8ToUtf16(text), maxChunk,
        [console](const char16_t* units, unsigned long size) {
            DWORD written = 0;
            SetLastError(ERROR_SUCCESS);
            const bool succeeded =
                WriteConsoleW(console, reinterpret_cast<const wchar_t*>(units), size, &written, nullptr) != 0;
            // The last error is passed on after a success too, where the loop consults it only if
            // nothing was written.
            return ChunkWrite{succeeded, written, GetLastError()};
        },
        [](unsigned long errorCode) { return systemMessage(errorCode); });
}

std::optional<std::string> writeBytesToHandle(HANDLE handle, std::string_view bytes) {
    // WriteFile takes a DWORD count: a gigabyte at a time.
    constexpr unsigned long maxChunk = 0x40000000;
    // For example, 2.5 GiB goes out as two full chunks and one of 0.5 GiB, provided each call
    // takes all it is given.
    return writeInChunks(
        bytes, maxChunk,
        [handle](const char* data, unsigned long size) {
            DWORD written = 0;
            SetLastError(ERROR_SUCCESS);
            const bool succeeded = WriteFile(handle, data, size, &written, nullptr) != 0;
            return ChunkWrite{succeeded, written, GetLastError()};
        },
        [](unsigned long errorCode) { return systemMessage(errorCode); });
}

}  // namespace platform
