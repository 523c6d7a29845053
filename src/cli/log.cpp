/*
 * Joins timestamp and message; the space between keeps back() valid on empty input.
 */
#include "cli/log.h"

namespace cli {

std::string formatLogLine(const std::string& timestamp, const std::string& message) {
    std::string line = timestamp + " " + message;
    if (line.back() != '\n') line += '\n';
    return line;
}

}  // namespace cli
