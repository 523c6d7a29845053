#pragma once

#include <string_view>

namespace compose::yaml {

// Whether the text, written without quotes, would be read back as something
// other than a text: a null, a boolean, a number or a timestamp. Asked only
// about well-formed UTF-8 without a line feed.
bool readsAsNonText(std::string_view text);

// Whether the text has the shape of a sexagesimal number ("12:30"), which
// older readers turn into an integer.
bool isBase60Number(std::string_view text);

}  // namespace compose::yaml
