#pragma once

#include <string>
#include <utility>
#include <vector>

namespace docker {

// Keys and their texts in the order docker printed them (labels, sysctls,
// log options).
using TextPairs = std::vector<std::pair<std::string, std::string>>;

}  // namespace docker
