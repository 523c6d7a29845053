#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A file to be written beside the main one, named without a folder.
struct CompanionFile {
    std::string name;
    std::string bytes;
};

// The files of one export: the main file at the path the user named, and its
// companions, which go in the main file's folder (the current folder when the
// main file is a console or device).
struct FileSet {
    std::string path;
    std::string bytes;
    std::vector<CompanionFile> companions;
};

// The file whose writing failed, by the path as given or placed, and the
// error: "open PATH: REASON", "write PATH: REASON", "close PATH: REASON",
// "rename PATH: REASON" (on Windows also "truncate PATH: REASON" for a device).
struct FileFailure {
    std::string path;
    std::string error;
};

// Where each companion went, in the order given, and the failure if one
// happened. The paths are set once the main file was inspected, even when a
// later step fails.
struct FileSetOutcome {
    std::vector<std::string> companionPaths;
    std::optional<FileFailure> failure;
};

// The export takes one, so tests can collect what it writes.
using FileSetWriter = std::function<FileSetOutcome(const FileSet& files)>;

// The real writer of this platform (file_operations_posix.cpp /
// file_operations_windows.cpp), through replaceFilesWhole
// (file_replacement.h): every file is written whole to a new file and moved
// over its name only once all are written; a console or device is written
// directly.
FileSetOutcome writeFileSet(const FileSet& files);

}  // namespace platform
