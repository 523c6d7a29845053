/*
 * One template loop serves both byte and UTF-16 output. The public functions supply a measuring
 * function that sizes the next chunk, and the loop writes it, drops what was taken from the front
 * of the view and repeats. Empty input returns success without a single write call.
 */
#include "platform/chunked_write.h"

namespace platform {
namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

template <typename Unit, typename Write, typename Measure>
std::optional<std::string> writeAll(std::basic_string_view<Unit> rest, const Write& write,
                                    const ErrorDescriber& describe, const char* nothingWritten,
                                    const Measure& measureChunk) {
    while (!rest.empty()) {
        const unsigned long chunk = measureChunk(rest);
        ChunkWrite result = write(rest.data(), chunk);
        if (!result.succeeded) return describe(result.errorCode);
        // Nothing was taken, so rest would stay the same and the loop might never end.
        if (result.written == 0) {
            if (result.errorCode != 0) return describe(result.errorCode);
            return nothingWritten;
        }
        // A short write, say 10 of 16 units, leaves the other 6 to lead the next chunk. The clamp
        // keeps an overlarge count from skipping text that was never handed over.
        rest.remove_prefix(result.written < chunk ? result.written : chunk);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> writeInChunks(std::string_view bytes, unsigned long maxChunk,
                                         const ChunkWriter& write, const ErrorDescriber& describe) {
    return writeAll(bytes, write, describe, "no bytes were written", [maxChunk](std::string_view rest) {
        return rest.size() > maxChunk ? maxChunk : static_cast<unsigned long>(rest.size());
    });
}

std::optional<std::string> writeUtf16InChunks(std::u16string_view units, unsigned long maxChunk,
                                              const Utf16ChunkWriter& write, const ErrorDescriber& describe) {
    return writeAll(units, write, describe, "no characters were written", [maxChunk](std::u16string_view rest) {
        // Past this check rest[maxChunk] exists, so looking one unit beyond the chunk stays in
        // range. With a limit of 4 and a pair at indexes 3 and 4, the chunk shrinks to 3 and the
        // pair opens the next one.
        if (rest.size() <= maxChunk) return static_cast<unsigned long>(rest.size());
        unsigned long chunk = maxChunk;
        // A chunk of one unit has nowhere to move back to; the pair is then
        // split, which only a limit of one could ask for.
        if (chunk > 1 && isHighSurrogate(rest[chunk - 1]) && isLowSurrogate(rest[chunk])) --chunk;
        return chunk;
    });
}

}  // namespace platform
