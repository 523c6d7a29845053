/*
 * Converts the wide arguments one by one, keeping their order; a zero or negative argc gives an
 * empty list.
 */
#include "cli/arguments_windows.h"

#include "platform/utf16.h"

namespace cli {

std::vector<std::string> argumentsFromWide(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    arguments.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) arguments.push_back(platform::utf8FromWide(argv[i]));
    return arguments;
}

}  // namespace cli
