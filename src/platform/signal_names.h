#pragma once

#include <string>

namespace platform {

// "signal: killed", "signal: segmentation fault", ...; a signal without a
// known name reads "signal: signal N". POSIX only.
std::string describeTerminatingSignal(int signalNumber);

}  // namespace platform
