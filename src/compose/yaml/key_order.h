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

// The keys in ascending natural key order, exactly as an insertion sort
// arranges them: it needs nothing of the order but an answer per pair, so it
// stays in bounds, keeps every key and ends even where the order has cycles.
// Where allowsStableSort holds, a stable O(n log n) sort gives the same
// arrangement and is used instead.
std::vector<std::string> sortKeys(std::vector<std::string> keys);

// The positions 0..n-1 of the keys, arranged as sortKeys arranges the keys.
std::vector<std::size_t> sortKeyPositions(const std::vector<std::string_view>& keys);

// Whether the order is a strict weak order on these decoded keys, by a
// sufficient condition: every decimal digit is ASCII, no run of digits is
// longer than 18 (so no value wraps), and no two keys first differ right
// after a shared digit with a letter in one and a digit in the other. Under
// it, comparing two keys is comparing their token sequences
// lexicographically, a strict total order: a token is a digit run (compared by
// value, then length) or any other character on its own (by code point), and
// characters that are neither letter nor digit come before runs, runs before
// letters. So every stable sort ends in the one arrangement insertion sort
// finds. A false answer only means the condition is not met.
bool allowsStableSort(const std::vector<std::u32string>& keys);

}  // namespace compose::yaml
