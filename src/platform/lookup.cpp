#include "platform/lookup.h"

#include <string_view>

#include "text/ascii.h"

namespace platform {

namespace {

constexpr const char* relativeMatchReason = "cannot run executable found relative to current directory";

LookupResult failLookup(const std::string& name, const std::string& reason) {
    return {{}, "exec: \"" + name + "\": " + reason};
}

bool isWindowsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A drive designator without a separator ("C:") means "the current directory
// of drive C", so it must not gain a backslash when joined.
bool isBareDrive(const std::string& path) {
    return path.size() == 2 && text::isAsciiLetter(path[0]) && path[1] == ':';
}

// The first candidate that exists, or none; or the reason a candidate could
// not be examined, which ends the search: passing over it could pick a file
// that a plain search would never reach.
struct CandidateMatch {
    std::optional<std::string> path;
    std::optional<std::string> error;
};

CandidateMatch findWithExtensions(const std::string& base, const std::vector<std::string>& extensions,
                                  const WindowsFileProbe& probe) {
    auto examine = [&](const std::string& candidate) -> std::optional<CandidateMatch> {
        CandidateAnswer answer = probe.examineCandidate(candidate);
        if (answer.error) return CandidateMatch{std::nullopt, answer.error};
        if (answer.found) return CandidateMatch{candidate, std::nullopt};
        return std::nullopt;
    };
    if (extensions.empty()) return examine(base).value_or(CandidateMatch{});
    for (const std::string& extension : extensions) {
        if (auto decided = examine(base + extension)) return *decided;
    }
    return {};
}

// An empty entry stands for the current directory.
std::string joinPosixPath(std::string_view directory, const std::string& name) {
    std::string joined(directory.empty() ? std::string_view(".") : directory);
    if (joined.back() != '/') joined.push_back('/');
    joined.append(name);
    return joined;
}

}  // namespace

bool namesNothing(unsigned long win32Error) {
    switch (win32Error) {
    case kWin32FileNotFound:
    case kWin32PathNotFound:
    case kWin32InvalidName:
    case kWin32BadPathname:
    case kWin32Directory:
    case kWin32InvalidDrive:
    case kWin32NotReady:
    case kWin32BadNetPath:
    case kWin32BadNetName:
    case kWin32NetNameDeleted:
    case kWin32BadDevType:
    case kWin32SemTimeout:
    case kWin32NetworkUnreachable:
    case kWin32HostUnreachable:
    case kWin32LogonFailure:
        return true;
    default:
        return false;
    }
}

std::vector<std::string> readPathExtensions(const std::optional<std::string>& pathExt) {
    if (!pathExt || pathExt->empty()) return {".com", ".exe", ".bat", ".cmd"};
    std::vector<std::string> extensions;
    std::string current;
    auto finishEntry = [&] {
        // An entry holding a separator or a drive's colon is no extension:
        // joined to a name it would reach into another folder (".bat\."
        // opens docker.bat under a name that does not end in .bat).
        if (!current.empty() && current.find_first_of("\\/:") == std::string::npos) {
            if (current.front() != '.') current.insert(current.begin(), '.');
            extensions.push_back(current);
        }
        current.clear();
    };
    for (char c : *pathExt) {
        if (c == ';') {
            finishEntry();
        } else {
            // Extensions are ASCII in practice; bytes of other characters
            // pass through untouched rather than being mangled.
            current.push_back(text::toAsciiLower(c));
        }
    }
    finishEntry();
    return extensions;
}

std::vector<std::string> splitWindowsSearchPath(const std::string& searchPath) {
    std::vector<std::string> entries;
    if (searchPath.empty()) return entries;
    std::string current;
    bool insideQuotes = false;
    for (char c : searchPath) {
        if (c == '"') {
            insideQuotes = !insideQuotes;
        } else if (c == ';' && !insideQuotes) {
            entries.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    entries.push_back(current);
    return entries;
}

bool isWindowsAbsolutePath(const std::string& path) {
    if (path.size() >= 3 && text::isAsciiLetter(path[0]) && path[1] == ':' && isWindowsSeparator(path[2])) return true;
    // \\server\share\ (also \\?\C:\ and \\.\device\, whose "server" is ? or .)
    if (path.size() < 2 || !isWindowsSeparator(path[0]) || !isWindowsSeparator(path[1])) return false;
    std::size_t position = 2;
    for (int component = 0; component < 2; ++component) {
        std::size_t start = position;
        while (position < path.size() && !isWindowsSeparator(path[position])) ++position;
        if (position == start || position == path.size()) return false;
        ++position;
    }
    return true;
}

std::string joinWindowsPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    std::string joined = directory;
    if (!isWindowsSeparator(joined.back()) && !isBareDrive(joined)) joined += '\\';
    joined += name;
    return joined;
}

LookupResult lookPathWindows(const std::string& name, const WindowsLookupEnvironment& environment,
                             const WindowsFileProbe& probe) {
    std::vector<std::string> extensions = readPathExtensions(environment.PathExt);

    // A name with a drive or directory part is what the caller chose: it is
    // checked as it stands, without searching.
    if (name.find_first_of(":\\/") != std::string::npos) {
        CandidateMatch found = findWithExtensions(name, extensions, probe);
        if (found.error) return failLookup(name, *found.error);
        if (found.path) return {*found.path, std::nullopt};
        return failLookup(name, "executable file not found");
    }

    std::optional<std::string> currentDirectoryMatch;
    if (!environment.NoDefaultCurrentDirectory) {
        CandidateMatch found =
            findWithExtensions(joinWindowsPath(environment.CurrentDirectory, name), extensions, probe);
        if (found.error) return failLookup(name, *found.error);
        currentDirectoryMatch = found.path;
    }

    std::vector<std::string> directories;
    if (environment.Path) directories = splitWindowsSearchPath(*environment.Path);
    for (const std::string& directory : directories) {
        // An empty entry names the current directory; like any relative
        // entry, a match through it is refused below.
        CandidateMatch found = findWithExtensions(joinWindowsPath(directory, name), extensions, probe);
        if (found.error) return failLookup(name, *found.error);
        const std::optional<std::string>& match = found.path;
        if (!match) continue;
        if (currentDirectoryMatch &&
            probe.compareFiles(*currentDirectoryMatch, *match) != SameFileAnswer::Yes) {
            return failLookup(name, relativeMatchReason);
        }
        // Judged on the joined path: "\\server\share" is a share root even
        // without its final separator, while "C:docker" hangs on the drive's
        // current directory.
        if (!isWindowsAbsolutePath(*match)) return failLookup(name, relativeMatchReason);
        return {*match, std::nullopt};
    }

    if (currentDirectoryMatch) return failLookup(name, relativeMatchReason);
    return failLookup(name, "executable file not found in %PATH%");
}

LookupResult lookPathPosix(const std::string& name, const std::optional<std::string>& searchPath,
                           const PosixFileProbe& probe) {
    // An explicit path is what the caller chose, relative or not.
    if (name.find('/') != std::string::npos) {
        if (probe.isExecutableFile(name)) return {name, std::nullopt};
        return failLookup(name, "executable file not found");
    }

    if (searchPath && !searchPath->empty()) {
        std::string_view remaining = *searchPath;
        while (true) {
            std::size_t end = remaining.find(':');
            std::string candidate = joinPosixPath(remaining.substr(0, end), name);
            if (probe.isExecutableFile(candidate)) {
                if (candidate.front() != '/') return failLookup(name, relativeMatchReason);
                return {candidate, std::nullopt};
            }
            if (end == std::string_view::npos) break;
            remaining.remove_prefix(end + 1);
        }
    }
    return failLookup(name, "executable file not found in $PATH");
}

}  // namespace platform
