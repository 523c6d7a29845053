#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t replacementCharacter = U'\uFFFD';

// The character whose sequence starts at bytes[at] and how many bytes
// it takes; a length of 0 when no well-formed sequence starts there (a stray
// continuation byte, a truncated or overlong sequence, a surrogate, a value
// above U+10FFFF). at must lie inside bytes.
struct DecodedCharacter {
    char32_t codePoint;
    std::size_t length;
};
DecodedCharacter decodeCharacter(std::string_view bytes, std::size_t at);

// The code points of bytes, or nothing when they are not well-formed UTF-8.
std::optional<std::u32string> decodeUtf8(std::string_view bytes);

// Like decodeUtf8, but every byte that does not begin a well-formed sequence
// becomes one U+FFFD, so every byte string has a decoding.
std::u32string decodeUtf8Lenient(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace text
