#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace compose::yaml {

inline constexpr char32_t replacementCharacter = U'\uFFFD';

// The code points of bytes, or nothing when they are not well-formed UTF-8
// (stray continuation bytes, truncated or overlong sequences, surrogates,
// values above U+10FFFF).
std::optional<std::u32string> decodeUtf8(std::string_view bytes);

// Like decodeUtf8, but every byte that does not begin a well-formed sequence
// becomes one U+FFFD, so every byte string has a decoding.
std::u32string decodeUtf8Lenient(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace compose::yaml
