#pragma once

#include <string>
#include <string_view>

namespace windows {

// The system's text for a Win32 error code, in UTF-8, without the full stop
// and line break that FormatMessage puts at its end, so that it reads like
// the reason of a POSIX error inside "open PATH: REASON".
// Where the text names its subject by a placeholder ("%1 is not a valid
// Win32 application"), subject (a path, say) is filled in; without one the
// placeholder is left out.
// The code is a DWORD; unsigned long is the same type on every Windows compiler.
std::string systemMessage(unsigned long errorCode, std::string_view subject = {});

}  // namespace windows
