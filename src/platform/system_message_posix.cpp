/*
 * Copies strerror's text and lowers its first capital; the subject is ignored.
 */
#include "platform/system_message.h"

#include <cstring>

namespace platform {

std::string systemMessage(unsigned long errorCode, std::string_view /*subject*/) {
    std::string text = std::strerror(static_cast<int>(errorCode));
    // "Is a directory" has 's' in second place, so it is lowered.
    bool isAcronym = text.size() >= 2 && text[1] >= 'A' && text[1] <= 'Z';
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !isAcronym) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

}  // namespace platform
