#include "platform/path_beside.h"

#include "text/ascii.h"

namespace platform {
namespace {

std::string_view separatorsOf(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return "/";
    return path.starts_with("\\\\?\\") ? "\\" : "\\/";
}

// The drive and the separators at the path's start: what no folder part
// below it may cut into.
std::size_t rootLength(std::string_view path, PathStyle style, std::string_view separators) {
    std::size_t length = 0;
    if (style == PathStyle::Windows && path.size() >= 2 && text::isAsciiLetter(path[0]) && path[1] == ':') length = 2;
    while (length < path.size() && separators.find(path[length]) != std::string_view::npos) ++length;
    return length;
}

}  // namespace

std::string pathBeside(std::string_view path, std::string_view name, PathStyle style) {
    const std::string_view separators = separatorsOf(path, style);
    const std::size_t root = rootLength(path, style, separators);
    const std::size_t last = path.find_last_of(separators);
    if (last == std::string_view::npos || last < root) return std::string(path.substr(0, root)) + std::string(name);

    std::size_t folderEnd = last;
    while (folderEnd > root && separators.find(path[folderEnd - 1]) != std::string_view::npos) --folderEnd;
    const char separator = style == PathStyle::Posix ? '/' : '\\';
    return std::string(path.substr(0, folderEnd)) + separator + std::string(name);
}

}  // namespace platform
