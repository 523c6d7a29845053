#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace compose::yaml::roundtrip {

// Strict UTF-8: overlong forms, encoded surrogates and values above U+10FFFF
// are rejected, because the writer must send exactly those texts to its
// binary form. Built on the C library's conversion (mbrtoc32 and c32rtomb
// under a UTF-8 locale), not on the writer's own decoder: an oracle that
// shares the code under test shares its faults. appendUtf8 takes Unicode
// scalar values only.
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
void appendUtf8(std::string& out, char32_t codePoint);

// A one-line, unambiguous rendering for failure messages: printable ASCII as
// is, everything else as an escape, bytes that are not UTF-8 as \xHH.
std::string describeText(std::string_view bytes);

// The written document for failure messages, one output line per line of the
// document, so indentation and line ends stay visible.
std::string describeDocument(std::string_view bytes);

}  // namespace compose::yaml::roundtrip
