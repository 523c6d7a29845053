#pragma once

#include <string>
#include <string_view>

namespace text {

// Windows hands out names and texts as UTF-16 that need not be well formed:
// a file name may hold a surrogate without its partner. WTF-8 is UTF-8 that
// also writes such a lone surrogate as its 3-byte form (ED A0 80 .. ED BF BF),
// so any UTF-16 text has a byte form and comes back from it unit for unit.
// For well-formed text it is plain UTF-8.

// Never fails: every lone surrogate gets its 3-byte form, every pair its
// 4-byte form.
std::string convertUtf16ToWtf8(std::u16string_view units);

// Never fails either. UTF-8 and the 3-byte surrogate forms are decoded; each
// maximal piece of bytes that begins no such sequence (a stray byte, a cut or
// overlong sequence, a value above U+10FFFF) becomes one U+FFFD, as the
// Unicode standard recommends. A high and a low surrogate written one after
// the other come back as that pair: decoding pieces and joining the results
// then gives what decoding the joined bytes gives, which matters where paths
// are built from pieces.
std::u16string convertWtf8ToUtf16(std::string_view bytes);

}  // namespace text
