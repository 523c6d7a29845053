#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes bytes as the whole content of the file at path, in place: what a
// console, device or pipe given as the output gets (file_set.h replaces
// files whole instead). On this platform (file_writer_posix.cpp /
// file_writer_windows.cpp) it creates or truncates path (0644 before the
// umask; on Windows without the read-only attribute), writes all bytes in one
// go and closes it. On Windows a console (-o CON) gets the text as UTF-16, as
// the tool's own console output does (windows_output_way.h). The error is
// "open PATH: REASON", "write PATH: REASON" or "close PATH: REASON" (on
// Windows also "truncate PATH: REASON"), the first failure winning; the file
// is closed on every path it was opened.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace platform
