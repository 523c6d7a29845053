#include "platform/windows_batch_file.h"

#include <string_view>

namespace platform {
namespace {

inline constexpr unsigned long kWin32PathNotFound = 3;  // ERROR_PATH_NOT_FOUND

bool endsWithIgnoringCase(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

}  // namespace

bool isBatchFile(const std::string& path) {
    return endsWithIgnoringCase(path, ".bat") || endsWithIgnoringCase(path, ".cmd");
}

std::optional<std::string> findUnsafeBatchText(const std::string& path, const std::vector<std::string>& args) {
    // Windows paths hold no quote or line break, and the other characters
    // stay literal inside the quotes.
    if (path.find_first_of("%!") != std::string::npos) return path;
    for (const std::string& argument : args) {
        if (argument.find_first_of("%!^&|<>\r\n") != std::string::npos) return argument;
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
