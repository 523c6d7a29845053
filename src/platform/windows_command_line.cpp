#include "platform/windows_command_line.h"

namespace platform {

namespace {

bool needsQuotes(std::string_view argument) {
    return argument.empty() || argument.find_first_of(" \t") != std::string_view::npos;
}

}  // namespace

std::string quoteWindowsArgument(std::string_view argument) {
    const bool quoted = needsQuotes(argument);
    if (!quoted && argument.find('"') == std::string_view::npos) return std::string(argument);

    std::string result;
    result.reserve(argument.size() + 8);
    if (quoted) result += '"';
    // Backslashes are literal unless a double quote follows them; then each
    // one must be doubled, and the quote itself escaped, or the run would be
    // read as escapes and the quote as the end of the argument.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            result.append(backslashes + 1, '\\');
            backslashes = 0;
        } else {
            backslashes = 0;
        }
        result += c;
    }
    if (quoted) {
        // The closing quote would otherwise be escaped by a trailing run.
        result.append(backslashes, '\\');
        result += '"';
    }
    return result;
}

std::string buildWindowsCommandLine(std::string_view program,
                                    const std::vector<std::string>& arguments) {
    std::string line = quoteWindowsArgument(program);
    for (const std::string& argument : arguments) {
        line += ' ';
        line += quoteWindowsArgument(argument);
    }
    return line;
}

}  // namespace platform
