#pragma once

#include <string>

namespace posix {

// The C library's text for an errno value with a lower-case start ("no such
// file or directory", "exec format error"), so that it reads as the reason
// inside "open PATH: REASON"; a text that starts with an acronym keeps it.
std::string systemMessage(int errorNumber);

}  // namespace posix
