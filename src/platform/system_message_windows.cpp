#include "platform/system_message.h"

#include <windows.h>

#include "platform/utf16.h"

namespace platform {
namespace {

bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The system's texts keep their insert sequences ("%1 is not a valid Win32
// application", "%1!s!"): they are fetched without arguments, since an insert
// the caller cannot supply would read beyond the given ones. Here %1 becomes
// the subject and every other insert is cut, with the blank that set it off.
std::wstring fillInserts(std::wstring_view text, const std::wstring& subject) {
    std::wstring filled;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%' || i + 1 == text.size()) {
            filled += text[i];
            continue;
        }
        if (text[i + 1] == L'%') {
            filled += L'%';
            ++i;
            continue;
        }
        if (!isDigit(text[i + 1]) || text[i + 1] == L'0') {
            filled += text[i];
            continue;
        }
        size_t end = i + 2;
        if (end < text.size() && isDigit(text[end])) ++end;
        const bool first = end == i + 2 && text[i + 1] == L'1';
        // An insert may carry a printf-like format: %1!s!.
        if (end < text.size() && text[end] == L'!') {
            size_t close = text.find(L'!', end + 1);
            if (close != std::wstring_view::npos) end = close + 1;
        }
        i = end - 1;
        const std::wstring& replacement = first ? subject : std::wstring();
        if (replacement.empty()) {
            if (!filled.empty() && filled.back() == L' ') {
                filled.pop_back();
            } else if (i + 1 < text.size() && text[i + 1] == L' ') {
                ++i;
            }
        }
        filled += replacement;
    }
    return filled;
}

}  // namespace

std::string systemMessage(unsigned long errorCode, std::string_view subject) {
    wchar_t buffer[1024];
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, errorCode, 0, buffer,
                                  static_cast<DWORD>(sizeof buffer / sizeof buffer[0]), nullptr);
    std::wstring text = fillInserts(std::wstring_view(buffer, length), wideFromUtf8(subject));
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    if (!text.empty() && text.back() == L'.') text.pop_back();
    if (text.empty()) return "Windows error " + std::to_string(errorCode);
    return utf8FromWide(text);
}

}  // namespace platform
