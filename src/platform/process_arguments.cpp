/*
 * Detects a program path or argument with an embedded NUL and words the refusal; the path is
 * tested first, so it is the one named when both are bad.
 */
#include <algorithm>

#include "platform/process.h"

namespace platform {

bool canPassAsArgument(std::string_view text) { return text.find('\0') == std::string_view::npos; }

std::optional<std::string> findUnpassableArgument(const std::string& executablePath,
                                                  const std::vector<std::string>& args) {
    const char* what = nullptr;
    if (!canPassAsArgument(executablePath)) {
        what = "program path";
    } else if (!std::all_of(args.begin(), args.end(), [](const std::string& arg) { return canPassAsArgument(arg); })) {
        what = "argument";
    }
    // An empty args list passes all_of, so what stays null.
    if (!what) return std::nullopt;
    return "fork/exec " + executablePath + ": " + what + " holds a NUL byte";
}

}  // namespace platform
