#include <cstdio>

#include "platform/process.h"

namespace platform {

std::string formatExitStatus(unsigned long long status) {
    char buffer[40];
    if (status < 65536) {
        std::snprintf(buffer, sizeof buffer, "exit status %llu", status);
    } else {
        // Large statuses are Windows NTSTATUS codes, readable only in hex.
        std::snprintf(buffer, sizeof buffer, "exit status 0x%llx", status);
    }
    return buffer;
}

}  // namespace platform
