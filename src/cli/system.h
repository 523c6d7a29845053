#pragma once

#include "cli/run.h"

namespace cli {

// The real console, clock, docker runner and file writer of this platform
// (system_posix.cpp / system_windows.cpp).
RunEnvironment systemEnvironment();

}  // namespace cli
