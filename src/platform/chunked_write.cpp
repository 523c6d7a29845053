#include "platform/chunked_write.h"

namespace platform {

std::optional<std::string> writeInChunks(std::string_view bytes, unsigned long maxChunk,
                                         const ChunkWriter& write, const ErrorDescriber& describe) {
    while (!bytes.empty()) {
        const unsigned long chunk = bytes.size() > maxChunk ? maxChunk : static_cast<unsigned long>(bytes.size());
        ChunkWrite result = write(bytes.data(), chunk);
        if (!result.succeeded) return describe(result.errorCode);
        if (result.written == 0) {
            if (result.errorCode != 0) return describe(result.errorCode);
            return "no bytes were written";
        }
        bytes.remove_prefix(result.written < chunk ? result.written : chunk);
    }
    return std::nullopt;
}

}  // namespace platform
