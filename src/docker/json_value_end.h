#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace docker {

// docker's values nest a few levels at most; anything deeper is refused as
// unreadable before the reader spends a frame on every level.
inline constexpr std::size_t maxJSONNesting = 100;

// Where the JSON value starting at `start` ends (one past its last byte).
// Only the extent is found here: a bracketed value or string ends at its
// matching close (text.size() when there is none), a bare word at the next
// blank or line break. Whether the slice is valid JSON is the parser's call.
struct JSONValueExtent {
    std::size_t end = 0;
    std::optional<std::string> error;  // only for nesting beyond the cap
};
JSONValueExtent findJSONValueEnd(std::string_view text, std::size_t start);

}  // namespace docker
