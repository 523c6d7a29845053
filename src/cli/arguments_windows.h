#pragma once

#include <string>
#include <vector>

namespace cli {

// The command line as wmain receives it, in UTF-8 as the rest of the tool
// expects. A lone surrogate becomes U+FFFD.
std::vector<std::string> argumentsFromWide(int argc, wchar_t** argv);

}  // namespace cli
