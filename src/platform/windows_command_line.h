#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A Windows program receives one command-line string, which its C runtime
// (or CommandLineToArgvW) splits back into arguments. These build that
// string so that every argument comes back exactly as given: blanks, tabs,
// double quotes and backslashes included. Pure text work on UTF-8, so it is
// tested on every platform.

// One argument in the form the splitting rules read back unchanged.
std::string quoteWindowsArgument(std::string_view argument);

// The program followed by its arguments, each quoted, separated by blanks.
std::string buildWindowsCommandLine(std::string_view program,
                                    const std::vector<std::string>& arguments);

}  // namespace platform
