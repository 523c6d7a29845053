#pragma once

#include <string>
#include <vector>

namespace cli {

// The command line as wmain receives it, in the WTF-8 the rest of the tool
// works in (platform/utf16.h): a lone surrogate in an argument, which a
// Windows file name may hold, survives as its 3-byte form, so -o creates
// exactly the file asked for.
std::vector<std::string> argumentsFromWide(int argc, wchar_t** argv);

}  // namespace cli
