#pragma once

#include <string_view>
#include <vector>

namespace docker {

// The non-empty pieces of a line between runs of Unicode white space, as
// views into it. The line is read as UTF-8; a byte that does not start a
// valid sequence is taken as one non-space character and kept as it is.
std::vector<std::string_view> splitFields(std::string_view line);

}  // namespace docker
