#include "platform/windows_batch_file.h"

#include <string_view>

#include "text/ascii.h"

namespace platform {
namespace {

inline constexpr unsigned long kWin32PathNotFound = 3;  // ERROR_PATH_NOT_FOUND

bool endsWithIgnoringCase(std::string_view name, std::string_view end) {
    if (name.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        if (text::toAsciiLower(name[name.size() - end.size() + i]) != end[i]) return false;
    }
    return true;
}

// What is left of path when the endings that still open the same file are
// cut off, each as often as it comes.
std::string_view cutEndingsOfTheSameFile(std::string_view path) {
    constexpr std::string_view ownContent = "::$data";
    while (true) {
        if (!path.empty() && (path.back() == '.' || path.back() == ' ')) {
            path.remove_suffix(1);
        } else if (endsWithIgnoringCase(path, ownContent)) {
            path.remove_suffix(ownContent.size());
        } else {
            return path;
        }
    }
}

}  // namespace

bool isBatchFile(const std::string& path) {
    const std::string_view name = cutEndingsOfTheSameFile(path);
    return endsWithIgnoringCase(name, ".bat") || endsWithIgnoringCase(name, ".cmd");
}

std::optional<std::string> findUnsafeBatchText(const std::string& path, const std::vector<std::string>& args) {
    // Windows paths hold no quote or line break, and the other characters
    // stay literal inside the quotes.
    std::string held;
    for (char variableSign : {'%', '!'}) {
        if (path.find(variableSign) == std::string::npos) continue;
        if (!held.empty()) held += " and ";
        held += variableSign;
    }
    if (!held.empty()) return "batch file path not safe for cmd.exe: holds " + held;
    for (const std::string& argument : args) {
        if (argument.find_first_of("%!^&|<>\r\n") != std::string::npos) {
            return "argument not safe for a batch file: " + argument;
        }
    }
    return std::nullopt;
}

SizedStringResult findCommandInterpreter(const SizedStringQuery& querySystemDirectory) {
    SizedStringResult directory = querySizedString(querySystemDirectory);
    if (directory.errorCode) return directory;
    if (directory.value.empty()) return {{}, kWin32PathNotFound};
    if (directory.value.back() != L'\\') directory.value += L'\\';
    directory.value += L"cmd.exe";
    return directory;
}

}  // namespace platform
