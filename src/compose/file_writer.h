#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace compose {

// Creates or truncates path (0644 before the umask; on Windows without the
// read-only attribute), writes all bytes in one go and closes it.
// The error is "open PATH: REASON", "write PATH: REASON" or "close PATH: REASON"
// (on Windows also "truncate PATH: REASON"),
// the first failure winning; the file is closed on every path it was opened.
std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes);

}  // namespace compose
