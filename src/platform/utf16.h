#pragma once

#include <string>
#include <string_view>

namespace platform {

// The tool works in bytes, Win32 in UTF-16; these convert at the edges.
// The bytes are WTF-8 (text/wtf8.h): UTF-8, plus the 3-byte form of a lone
// surrogate, which Windows names may hold. A name read from the system
// therefore goes back to it unit for unit: a file, a folder on PATH or the
// current directory is found under exactly its own name. Neither direction
// can fail or drop text: bytes that are not WTF-8 become U+FFFD.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace platform
