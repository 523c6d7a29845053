#include "platform/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/chunked_write.h"
#include "platform/system_message.h"

namespace platform {

std::optional<std::string> writeAll(int descriptor, std::string_view bytes) {
    // SSIZE_MAX bounds what one write() may be asked for.
    constexpr unsigned long maxChunk = SSIZE_MAX < ULONG_MAX ? SSIZE_MAX : ULONG_MAX;
    return writeInChunks(
        bytes, maxChunk,
        [descriptor](const char* data, unsigned long size) {
            while (true) {
                ssize_t written = ::write(descriptor, data, size);
                if (written >= 0) {
                    // write() takes no bytes only for a device that cannot take
                    // more: EIO names that.
                    return ChunkWrite{true, static_cast<unsigned long>(written), written == 0 ? static_cast<unsigned long>(EIO) : 0ul};
                }
                if (errno != EINTR) return ChunkWrite{false, 0, static_cast<unsigned long>(errno)};
            }
        },
        [](unsigned long errorCode) { return systemMessage(errorCode); });
}

}  // namespace platform
