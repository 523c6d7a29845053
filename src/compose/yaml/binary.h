#pragma once

#include <string>
#include <string_view>

#include "compose/yaml/line_state.h"

namespace compose::yaml {

inline constexpr std::string_view binaryTag = "!!binary";
inline constexpr std::size_t base64LineLength = 70;

// Standard Base64 (RFC 4648 alphabet, "=" padding), one line.
std::string encodeBase64(std::string_view bytes);

// The Base64 text of bytes as it is written: one line without a line feed
// when shorter than 70 characters, otherwise lines of 70 characters (the last
// one possibly shorter), each ending in a line feed.
std::string formatBinaryText(std::string_view bytes);

// The tag that announces a Base64 text; the scalar follows after a space.
void writeBinaryTag(LineState& state);

}  // namespace compose::yaml
