#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace compose::yaml {

// Natural key order over code points. At the first difference two letters
// compare by code point and a letter comes after anything else; otherwise the
// digit runs that start there compare by value, then by length, and last the
// two characters by code point. So "web-2" comes before "web-10", other
// characters before digits, digits before letters, and zeros at the first
// difference continue a number begun just before it ("x11" before "x100").
// A run's value wraps around as a signed 64-bit integer, and a decimal digit
// outside 0-9 adds its code point minus 48. Not transitive for every set of
// keys ("2" < "11" < "1a" < "2").
//
// Public, although only sortKeyPositions calls it, because the tests hold
// the stable-sort shortcut against a plain insertion sort over this
// comparison.
bool comesBeforeInKeyOrder(std::u32string_view a, std::u32string_view b);

// The positions 0..n-1 of the keys in ascending natural key order, each key
// read as UTF-8 with U+FFFD for every byte that begins no well-formed
// sequence. Arranged exactly as an insertion sort arranges them: it needs
// nothing of the order but an answer per pair, so it stays in bounds, keeps
// every key and ends even where the order has cycles. Where allowsStableSort
// holds, a stable O(n log n) sort gives the same arrangement and is used
// instead.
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
//
// Public, although only sortKeyPositions calls it, because the tests check
// that generated key sets take both ways of sorting and that every set it
// admits is ordered transitively.
bool allowsStableSort(const std::vector<std::u32string>& keys);

}  // namespace compose::yaml
