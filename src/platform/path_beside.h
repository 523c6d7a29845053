#pragma once

#include <string>
#include <string_view>

namespace platform {

// Which characters separate a path's parts: '/' on POSIX; '\' and '/' on
// Windows, where a path may also start with a drive ("C:").
enum class PathStyle { Posix, Windows };

// The path of name in the folder of path, the folder kept as the user wrote
// it: everything before the last separator, then the style's separator
// ('/' or '\'), then name. A path without a folder gives name alone; a root
// ("/", "C:\", "\") or a bare drive ("C:", the drive's current folder) is
// followed by name directly, since a separator after "C:" would name the
// drive's root instead. Separators before the last one's run are the
// folder's own ("out//x.yml" → "out/NAME"). After the "\\?\" prefix only
// '\' separates, as Windows reads such a path.
std::string pathBeside(std::string_view path, std::string_view name, PathStyle style);

}  // namespace platform
