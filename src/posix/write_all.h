#pragma once

#include <string_view>

namespace posix {

// Writes all bytes to the descriptor, resuming after partial writes and
// interruptions. Returns 0, or the errno value of the write that failed.
int writeAll(int descriptor, std::string_view bytes);

}  // namespace posix
