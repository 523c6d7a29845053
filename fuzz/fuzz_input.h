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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0;;) {
        const std::size_t nul = bytes.find('\0', start);
        if (nul == std::string_view::npos) {
            pieces.back().assign(bytes.substr(start));
            return pieces;
        }
        pieces.back().assign(bytes.substr(start, nul - start));
        pieces.emplace_back();
        start = nul + 1;
    }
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
