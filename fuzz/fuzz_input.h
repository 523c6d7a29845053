#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// A target reports a broken property this way, so libFuzzer keeps the input.
[[noreturn]] inline void failWith(const std::string& message) {
    std::fputs(message.c_str(), stderr);
    std::fputc('\n', stderr);
    std::abort();
}

// The input's pieces between NUL bytes (a NUL never occurs in what docker
// prints or in an argument, so it can separate them).
inline std::vector<std::string> splitAtNul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t at = 0; at < size; ++at) {
        if (data[at] == 0) {
            pieces.emplace_back();
        } else {
            pieces.back() += static_cast<char>(data[at]);
        }
    }
    return pieces;
}

// Bytes in C escapes, for failure messages.
inline std::string showBytes(std::string_view bytes) {
    std::string shown = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            shown += '\\';
            shown += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown + "\"";
}

}  // namespace fuzzing
