#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's reason for an error code, in UTF-8, written to read as the
// REASON inside "open PATH: REASON": on POSIX the C library's text for an
// errno value with a lower-case start ("no such file or directory"; a text
// that starts with an acronym keeps it); on Windows the text of a Win32 error
// code without the full stop and line break FormatMessage ends it with.
// Where the text names its subject by a placeholder ("%1 is not a valid
// Win32 application"), subject (a path, say) is filled in; without one the
// placeholder is left out. POSIX texts have no placeholders.
// The code is an errno value or a DWORD; unsigned long holds either.
std::string systemMessage(unsigned long errorCode, std::string_view subject = {});

}  // namespace platform
