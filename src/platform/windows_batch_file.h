#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/windows_sized_string.h"

namespace platform {

// A batch file is not an executable image: it runs through the command
// interpreter, which reads parts of its command line as its own syntax.

// Whether Windows runs the file at path as a batch file: by the extension,
// .bat or .cmd in any case, of the file the name opens. Win32 drops the dots
// and blanks that end a path, so "docker.bat." and "docker.bat " (what
// PATHEXT entries such as ".BAT." or ".BAT " make of the name) open
// docker.bat, and a final "::$DATA" names a file's own content. These endings
// are passed over everywhere, even in a \\?\ path, which keeps them: taking a
// program for a batch file costs at most a refused or failed run, the other
// way round a batch file would run without the interpreter's rules.
bool isBatchFile(const std::string& path);

// Why the batch file at path may not run with args, or nullopt when it may.
// In an argument the interpreter acts on variables and escapes even inside
// double quotes, and after an argument's inner quote on command separators
// and redirections; container IDs come from docker's own output, so such an
// argument could make it run something else ("argument not safe for a batch
// file: ARG"). In the path, which stands in double quotes, only variables
// expand: a folder named "a%OS%b" would make it run the batch file of
// another folder ("batch file path not safe for cmd.exe: holds %").
std::optional<std::string> findUnsafeBatchText(const std::string& path, const std::vector<std::string>& args);

// cmd.exe in the system folder that querySystemDirectory (GetSystemDirectoryW)
// names; an error when it names none, never the bare name, which would be
// looked for in the current directory first.
SizedStringResult findCommandInterpreter(const SizedStringQuery& querySystemDirectory);

}  // namespace platform
