#include "platform/windows_sized_string.h"

#include <vector>

namespace platform {

SizedStringResult querySizedString(const SizedStringQuery& query) {
    std::vector<wchar_t> buffer;
    // A value that another thread changes between the calls can outgrow the
    // buffer each time; a few rounds are plenty for any real change.
    for (int attempt = 0; attempt < 8; ++attempt) {
        SizedStringCall call = query(buffer.empty() ? nullptr : buffer.data(),
                                     static_cast<unsigned long>(buffer.size()));
        if (call.result == 0) {
            if (call.errorCode != 0) return {{}, call.errorCode};
            return {};
        }
        if (call.result < buffer.size()) return {std::wstring(buffer.data(), call.result), std::nullopt};
        buffer.assign(call.result, L'\0');
    }
    return {{}, kWin32InsufficientBuffer};
}

}  // namespace platform
