#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_set.h"
#include "platform/path_beside.h"

namespace platform {

// What a path names, as far as writing it goes.
struct FileTarget {
    enum class Kind {
        // A file, existing or not, that a new one replaces whole.
        File,
        // A console, device or pipe: written directly, nothing to replace.
        Device,
    };
    Kind kind = Kind::File;
    // The file the new one replaces: the path itself, or the file its
    // symbolic links lead to, so the links stay links.
    std::string replacedPath;
};

// A file handle of the platform (a descriptor, a HANDLE), opaque here.
using FileHandle = std::intptr_t;

struct InspectedTarget {
    FileTarget target;
    std::optional<std::string> reason;  // why the path cannot be written
};

struct CreatedFile {
    FileHandle handle = 0;
    std::string path;                   // the new file's path
    std::optional<std::string> reason;  // why none could be created
};

// The file-system steps of a replacement, each answering with the system's
// reason on failure, so every failure is tested without a real disk.
struct FileOperations {
    // Whether path can be written and where to (an existing file that may not
    // be written, a folder, a broken path are refused here).
    std::function<InspectedTarget(const std::string& path)> inspect;
    // A new, empty file in the folder of replacedPath, with an existing
    // file's permissions.
    std::function<CreatedFile(const std::string& replacedPath)> createBeside;
    std::function<std::optional<std::string>(FileHandle, std::string_view bytes)> write;
    // To the disk, so a file moved into place is never left short by a crash.
    std::function<std::optional<std::string>(FileHandle)> flush;
    std::function<std::optional<std::string>(FileHandle)> close;
    // Moves from over to in one step, replacing what to held.
    std::function<std::optional<std::string>(const std::string& from, const std::string& to)> move;
    std::function<std::optional<std::string>(const std::string& path)> remove;
    // The whole write of a device, its error text complete ("write PATH: REASON").
    std::function<std::optional<std::string>(const std::string& path, std::string_view bytes)> writeDirectly;
};

// Writes the set: each file in full to a new file beside the one it
// replaces (written, flushed, closed), the main file first; only when all
// are written is each moved over its name, the companions in order and the
// main file last. A failure before the moves removes every new file, so every existing
// file stays as it was; a failed move removes the new files not yet moved.
// Errors name the path as given or placed, never a new file's: open (the
// inspection or the new file), write (the bytes or the flush), close, rename.
// A failure to remove a new file leaves the first error the one reported.
FileSetOutcome replaceFilesWhole(const FileSet& files, const FileOperations& operations, PathStyle style);

}  // namespace platform
