/*
 * Checks which way of writing is chosen for each file type, and that the console question is put
 * only for a character device.
 */
#include <gtest/gtest.h>

#include "platform/windows_output_way.h"

namespace platform {
namespace {

TEST(ChooseWindowsOutputWay, OnlyACharacterDeviceThatIsAConsoleGetsConsoleText) {
    struct Case {
        const char* name;
        unsigned long fileType;
        bool console;
        WindowsOutputWay way;
        bool asked;
    };
    // The disk, pipe and unknown cases would answer yes to the console question. They must get
    // byte output without being asked, so a wrong order of checks shows up in both the way and the
    // flag.
    const Case cases[] = {
        {"disk file", kWin32FileTypeDisk, false, WindowsOutputWay::TruncateThenWriteBytes, false},
        {"disk file never taken for a console", kWin32FileTypeDisk, true, WindowsOutputWay::TruncateThenWriteBytes, false},
        {"CON", kWin32FileTypeChar, true, WindowsOutputWay::WriteToConsole, true},
        {"NUL, a serial port", kWin32FileTypeChar, false, WindowsOutputWay::WriteBytes, true},
        {"pipe", kWin32FileTypePipe, true, WindowsOutputWay::WriteBytes, false},
        {"unknown type", kWin32FileTypeUnknown, true, WindowsOutputWay::WriteBytes, false},
    };
    for (const Case& c : cases) {
        bool asked = false;
        const WindowsOutputWay way = chooseWindowsOutputWay(c.fileType, [&] {
            asked = true;
            return c.console;
        });
        EXPECT_EQ(way, c.way) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }
}

}  // namespace
}  // namespace platform
