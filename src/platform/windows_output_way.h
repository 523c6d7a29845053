#pragma once

#include <functional>

namespace platform {

// How the Windows file writer sends the text to what it opened. The choice
// is made here, in portable code, from GetFileType's answer and a console
// question the platform code answers.
enum class WindowsOutputWay {
    // A disk file: cut to length zero, then the bytes.
    TruncateThenWriteBytes,
    // A console (-o CON): it shows bytes in its code page, which is rarely
    // UTF-8, so it gets the text as UTF-16, as the tool's own output does.
    WriteToConsole,
    // Any other device or a pipe: the bytes as they are, nothing to cut.
    WriteBytes,
};

inline constexpr unsigned long kWin32FileTypeUnknown = 0;  // FILE_TYPE_UNKNOWN
inline constexpr unsigned long kWin32FileTypeDisk = 1;     // FILE_TYPE_DISK
inline constexpr unsigned long kWin32FileTypeChar = 2;     // FILE_TYPE_CHAR
inline constexpr unsigned long kWin32FileTypePipe = 3;     // FILE_TYPE_PIPE

// Only a character device is asked whether it is a console: answering may
// open the name a second time, which is no business of a disk file or pipe.
WindowsOutputWay chooseWindowsOutputWay(unsigned long fileType, const std::function<bool()>& isConsole);

}  // namespace platform
