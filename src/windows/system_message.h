#pragma once

#include <string>

namespace windows {

// The system's text for a Win32 error code, in UTF-8, without the full stop
// and line break that FormatMessage puts at its end, so that it reads like
// the reason of a POSIX error inside "open PATH: REASON".
// The code is a DWORD; unsigned long is the same type on every Windows compiler.
std::string systemMessage(unsigned long errorCode);

}  // namespace windows
