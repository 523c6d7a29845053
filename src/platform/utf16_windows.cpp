#include "platform/utf16.h"

#include "text/wtf8.h"

namespace platform {

// wchar_t is Windows' UTF-16 unit; the codec works on char16_t, the same
// units under another type.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wideFromUtf8(std::string_view text) {
    const std::u16string units = text::convertWtf8ToUtf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string utf8FromWide(std::wstring_view text) {
    const std::u16string units(text.begin(), text.end());
    return text::convertUtf16ToWtf8(units);
}

}  // namespace platform
