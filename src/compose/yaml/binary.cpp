/*
 * Turns raw bytes into Base64 text and writes the tag that goes with it. formatBinaryText takes
 * the full encoding from encodeBase64 and only then cuts it into lines, while writeBinaryTag
 * writes to the line state on its own, so pairing tag and text is up to the caller.
 */
#include "compose/yaml/binary.h"

#include <cstddef>
#include <cstdint>

namespace compose::yaml {

std::string encodeBase64(std::string_view bytes) {
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t available = bytes.size() - at;
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over
        // the other bits of the group.
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 16;
        if (available > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
        if (available > 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2]));
        encoded.push_back(alphabet[(group >> 18) & 0x3F]);
        encoded.push_back(alphabet[(group >> 12) & 0x3F]);
        encoded.push_back(available > 1 ? alphabet[(group >> 6) & 0x3F] : '=');
        encoded.push_back(available > 2 ? alphabet[group & 0x3F] : '=');
    }
    return encoded;
}

std::string formatBinaryText(std::string_view bytes) {
    const std::string encoded = encodeBase64(bytes);
    // Encoded lengths are multiples of 4, so 51 bytes (68 characters) stay on one line, while 52
    // bytes (72) become lines of 70 and 2.
    if (encoded.size() < base64LineLength) return encoded;
    std::string lines;
    lines.reserve(encoded.size() + encoded.size() / base64LineLength + 1);
    for (std::size_t at = 0; at < encoded.size(); at += base64LineLength) {
        lines.append(encoded, at, base64LineLength);
        lines.push_back('\n');
    }
    return lines;
}

void writeBinaryTag(LineState& state) { state.writeIndicator(binaryTag, indicators::tag); }

}  // namespace compose::yaml
