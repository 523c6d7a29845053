#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The one write loop of both platforms, over an injected write call so that
// every outcome is tested on any host.

// What one write call reported. On Windows the error code is the thread's
// last error, set to 0 before the call so that a code left over from an
// earlier call is not taken for this one's; on POSIX it is errno.
struct ChunkWrite {
    bool succeeded = false;
    unsigned long written = 0;  // bytes, or UTF-16 units for a console
    unsigned long errorCode = 0;
};
using ChunkWriter = std::function<ChunkWrite(const char* data, unsigned long size)>;
using ErrorDescriber = std::function<std::string(unsigned long errorCode)>;

// Writes all of bytes, at most maxChunk at a time, until done or a call
// fails; the result is the reason of the failure. A call that succeeds but
// takes no bytes is a failure too (trying again could go on forever), with
// the system's reason when it gave one.
std::optional<std::string> writeInChunks(std::string_view bytes, unsigned long maxChunk,
                                         const ChunkWriter& write, const ErrorDescriber& describe);

// The same for UTF-16 text, as a Windows console takes it: a cut never falls
// between the two units of a surrogate pair, which the console would show as
// two unreadable halves. A console may take fewer units than it was given;
// the rest follows in the next call.
using Utf16ChunkWriter = std::function<ChunkWrite(const char16_t* units, unsigned long size)>;
std::optional<std::string> writeUtf16InChunks(std::u16string_view units, unsigned long maxChunk,
                                              const Utf16ChunkWriter& write, const ErrorDescriber& describe);

}  // namespace platform
