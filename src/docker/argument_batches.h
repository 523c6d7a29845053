#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/process.h"

namespace docker {

// Every docker process costs tens of milliseconds before it does any work, so
// a run that names many containers or images names as many as the command
// line allows.

// What the arguments of one run may take of the platform's command-line
// limit, leaving room for the executable's path and the quoting of a
// template.
inline constexpr std::size_t maxBatchArgumentCharacters = platform::maxCommandLineCharacters - 2767;

// The names cut, in order, into as few groups as fit the budget together
// with the fixed arguments before them, counting one separator per
// argument. A name too long for any group still gets one of its own.
std::vector<std::vector<std::string>> splitIntoBatches(const std::vector<std::string>& fixedArguments,
                                                       const std::vector<std::string>& names,
                                                       std::size_t argumentBudget);

}  // namespace docker
