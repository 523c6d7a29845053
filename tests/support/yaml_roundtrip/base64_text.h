#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace compose::yaml::roundtrip {

// Standard alphabet with "=" padding. Line feeds are skipped, since a long
// binary value comes back from a literal block with its line breaks. The
// decoder is strict (no stray characters, canonical padding bits) so that
// an encoder fault cannot hide behind a lenient reader.
std::optional<std::string> decodeBase64(std::string_view text);

std::string encodeBase64(std::string_view bytes);

// Length of the encoding of byteCount bytes, without line breaks.
size_t base64Length(size_t byteCount);

}  // namespace compose::yaml::roundtrip
