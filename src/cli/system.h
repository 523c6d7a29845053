#pragma once

#include "cli/run.h"

namespace cli {

// The real console, clock and docker runner of this platform
// (console_posix.cpp / console_windows.cpp).
RunEnvironment systemEnvironment();

}  // namespace cli
