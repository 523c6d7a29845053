#pragma once

#include <string>
#include <string_view>

namespace text {

constexpr bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr bool isAsciiLetterOrDigit(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// ASCII's upper-case letters in lower case, every other byte as it is: for
// names compared the way case-insensitive file systems and Windows compare
// ASCII, which no locale may change.
constexpr char toAsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string toAsciiLower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = toAsciiLower(c);
    return lowered;
}

}  // namespace text
