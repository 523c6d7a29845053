#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/windows_sized_string.h"

namespace platform {

// A batch file is not an executable image: it runs through the command
// interpreter, which reads parts of its command line as its own syntax.

// By the extension, .bat or .cmd in any case.
bool isBatchFile(const std::string& path);

// The text that may not reach the interpreter, or nullopt when the batch file
// at path can run with args. In an argument the interpreter acts on variables
// and escapes even inside double quotes, and after an argument's inner quote
// on command separators and redirections; container IDs come from docker's
// own output, so such an argument could make it run something else. In the
// path, which stands in double quotes, only variables expand: a folder named
// "a%OS%b" would make it run the batch file of another folder.
std::optional<std::string> findUnsafeBatchText(const std::string& path, const std::vector<std::string>& args);

// cmd.exe in the system folder that querySystemDirectory (GetSystemDirectoryW)
// names; an error when it names none, never the bare name, which would be
// looked for in the current directory first.
SizedStringResult findCommandInterpreter(const SizedStringQuery& querySystemDirectory);

}  // namespace platform
