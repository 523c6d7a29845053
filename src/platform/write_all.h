#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes all bytes to a POSIX file descriptor through the shared write loop,
// resuming after partial writes and interruptions; the system's reason when
// a write fails. POSIX only (write_all_posix.cpp): Windows handles are
// written by the loop directly.
std::optional<std::string> writeAll(int descriptor, std::string_view bytes);

}  // namespace platform
