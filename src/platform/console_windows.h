#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whether handle is a console's input or screen buffer: GetConsoleMode
// answers only for those, and only on a handle with read access.
bool isConsoleHandle(HANDLE handle);

// Writes text, WTF-8 as everywhere in the tool, to a console's screen buffer
// as UTF-16 through WriteConsoleW, which shows it as meant whatever the
// console's code page. It goes in chunks that older consoles accept, never
// cut inside a surrogate pair. A lone surrogate, which only a Windows name
// can bring, is passed on as it is: the console shows it the way it shows
// that name anywhere else (in dir's listing, say), and copying it from the
// console gives the name back. The reason on failure.
std::optional<std::string> writeConsoleText(HANDLE console, std::string_view text);

// Writes the bytes unchanged to a file, pipe or any other handle that is no
// console, so it holds exactly what the POSIX build would write. The reason
// on failure.
std::optional<std::string> writeBytesToHandle(HANDLE handle, std::string_view bytes);

}  // namespace platform
