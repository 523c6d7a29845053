#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docker {

// The longest line accepted, in bytes before its "\n" (a "\r" there counts).
inline constexpr std::size_t maxOutputLineLength = 65535;

// The lines of a captured output, each a view into it. On a line over the
// limit, `lines` holds those before it and `error` is "token too long".
struct OutputLines {
    std::vector<std::string_view> lines;
    std::optional<std::string> error;
};

// Cuts after every "\n" and drops one "\r" before it; text after the last
// "\n" is a line too, so an output ending in "\n" has no empty last line.
// A line longer than maxLineLength ends the cutting with the error.
OutputLines splitOutputLines(std::string_view output, std::size_t maxLineLength = maxOutputLineLength);

}  // namespace docker
