#pragma once

#include <string_view>

namespace text {

// The version of the Unicode Character Database the properties below follow.
std::string_view getUnicodeDataVersion();

// General category L (Lu, Ll, Lt, Lm, Lo).
bool isUnicodeLetter(char32_t codePoint);

// General category Nd.
bool isUnicodeDecimalDigit(char32_t codePoint);

// The White_Space property.
bool isUnicodeWhiteSpace(char32_t codePoint);

}  // namespace text
