#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform {

// GetEnvironmentVariableW, GetCurrentDirectoryW and GetSystemDirectoryW share
// one protocol: with a buffer too small they return the size needed, the
// terminating NUL included; with enough room, the length without it; 0 is a
// failure whose reason is the thread's last error (which, for an empty
// variable, stays unset). The caller sets the last error to 0 before each
// call and hands back both numbers.
struct SizedStringCall {
    unsigned long result = 0;
    unsigned long errorCode = 0;
};
using SizedStringQuery = std::function<SizedStringCall(wchar_t* buffer, unsigned long capacity)>;

struct SizedStringResult {
    std::wstring value;
    std::optional<unsigned long> errorCode;  // set when the value could not be read
};

inline constexpr unsigned long kWin32InsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER

// Asks for the size, then for the value, asking again while the value keeps
// growing between the calls. A failure of any call is the result's error,
// never an empty value.
SizedStringResult querySizedString(const SizedStringQuery& query);

}  // namespace platform
