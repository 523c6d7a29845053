#pragma once

#include "cli/run.h"

namespace cli {

// The real console, clock and docker runner of this platform
// (system_posix.cpp / system_windows.cpp).
RunEnvironment systemEnvironment();

}  // namespace cli
