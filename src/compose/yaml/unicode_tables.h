#pragma once

namespace compose::yaml {

// An inclusive range of code points.
struct CodePointRange {
    char32_t first;
    char32_t last;
};

// The version of the character data the tables were generated from.
const char* getUnicodeTablesVersion();

// General category L (Lu, Ll, Lt, Lm, Lo).
bool isUnicodeLetter(char32_t codePoint);

// General category Nd.
bool isUnicodeDecimalDigit(char32_t codePoint);

}  // namespace compose::yaml
