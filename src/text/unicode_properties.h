#pragma once

namespace text {

// The properties follow the Unicode Character Database version that
// unicode_ranges.h names.

// General category L (Lu, Ll, Lt, Lm, Lo).
bool isUnicodeLetter(char32_t codePoint);

// General category Nd.
bool isUnicodeDecimalDigit(char32_t codePoint);

// The White_Space property.
bool isUnicodeWhiteSpace(char32_t codePoint);

}  // namespace text
