/*
 * Lowers the first letter of strerror's text in a copy, so the C library's own buffer is left
 * unchanged.
 */
#include "posix/system_message.h"

#include <cstring>

namespace posix {

std::string systemMessage(int errorNumber) {
    std::string text = std::strerror(errorNumber);
    bool isAcronym = text.size() >= 2 && text[1] >= 'A' && text[1] <= 'Z';
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !isAcronym) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

}  // namespace posix
