#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace compose::yaml {

// Natural key order over code points: runs of digits compare as numbers
// ("web-2" before "web-10"), other characters before digits, digits before
// letters. Not transitive for every set of keys ("2" < "11" < "1a" < "2").
bool comesBeforeInKeyOrder(std::u32string_view a, std::u32string_view b);
bool comesBeforeInKeyOrder(std::string_view a, std::string_view b);

// The keys in ascending natural key order. Insertion sort, because it needs
// nothing of the order but an answer per pair: it stays in bounds, keeps
// every key and ends even where the order has cycles.
std::vector<std::string> sortKeys(std::vector<std::string> keys);

// The positions 0..n-1 of the keys, arranged so that the keys come in
// ascending natural key order.
std::vector<std::size_t> sortKeyPositions(const std::vector<std::string_view>& keys);

}  // namespace compose::yaml
