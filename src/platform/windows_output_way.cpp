/*
 * Picks the way to write from the file type; pipes, unknown types and non-console character
 * devices fall through to plain bytes.
 */
#include "platform/windows_output_way.h"

namespace platform {

WindowsOutputWay chooseWindowsOutputWay(unsigned long fileType, const std::function<bool()>& isConsole) {
    if (fileType == kWin32FileTypeDisk) return WindowsOutputWay::TruncateThenWriteBytes;
    if (fileType == kWin32FileTypeChar && isConsole()) return WindowsOutputWay::WriteToConsole;
    return WindowsOutputWay::WriteBytes;
}

}  // namespace platform
