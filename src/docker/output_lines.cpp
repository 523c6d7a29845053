/*
 * Walks the output from newline to newline and collects views into it, so the buffer behind it
 * must outlive the result.
 */
#include "docker/output_lines.h"

namespace docker {

OutputLines splitOutputLines(std::string_view output, std::size_t maxLineLength) {
    OutputLines result;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t newline = output.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? output.size() : newline;
        if (end - start > maxLineLength) {
            result.error = "token too long";
            return result;
        }
        std::string_view line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        result.lines.push_back(line);
        // Needed for a last line without a newline: npos + 1 wraps to 0, which would start the
        // cutting over.
        if (newline == std::string_view::npos) break;
        start = newline + 1;
    }
    return result;
}

}  // namespace docker
