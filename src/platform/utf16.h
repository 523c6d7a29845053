#pragma once

#include <string>
#include <string_view>

namespace platform {

// The tool works in UTF-8 throughout; Win32 wants UTF-16. These convert at
// the edges. Nothing is rejected: invalid UTF-8 bytes and lone surrogates
// become U+FFFD, so a path or message is never silently dropped.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

}  // namespace platform
