#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The path found, or an error text ("exec: \"NAME\": REASON").
struct LookupResult {
    std::string path;
    std::optional<std::string> error;
};

// Finds an executable the way this platform's rules say, reading the real
// environment and file system (lookup_posix.cpp / lookup_windows.cpp).
LookupResult findExecutable(const std::string& name);

// The parts of the environment the Windows search reads.
struct WindowsLookupEnvironment {
    std::optional<std::string> Path;     // PATH; nullopt when unset
    std::optional<std::string> PathExt;  // PATHEXT; nullopt when unset
    // Whether NoDefaultCurrentDirectoryInExePath exists at all: even an empty
    // value switches the current-directory probe off.
    bool NoDefaultCurrentDirectory = false;
    std::string CurrentDirectory;  // empty: candidates in it are bare names
};

enum class SameFileAnswer { Yes, No, CannotExamine };

// Whether a candidate is an existing file that is not a directory. When the
// system cannot say (access denied, a name too long), error holds its reason:
// such a candidate is neither taken nor passed over for a later one.
struct CandidateAnswer {
    bool found = false;
    std::optional<std::string> error;
};

// The file-system questions of the Windows search, so the rules can be
// exercised on any host. Paths are UTF-8.
class WindowsFileProbe {
public:
    virtual ~WindowsFileProbe() = default;
    virtual CandidateAnswer examineCandidate(const std::string& path) const = 0;
    virtual SameFileAnswer compareFiles(const std::string& first, const std::string& second) const = 0;
};

// The Win32 answers that tell a candidate is absent when the system is asked
// for its attributes.
inline constexpr unsigned long kWin32FileNotFound = 2;         // ERROR_FILE_NOT_FOUND
inline constexpr unsigned long kWin32PathNotFound = 3;         // ERROR_PATH_NOT_FOUND
inline constexpr unsigned long kWin32InvalidDrive = 15;        // ERROR_INVALID_DRIVE
inline constexpr unsigned long kWin32NotReady = 21;            // ERROR_NOT_READY
inline constexpr unsigned long kWin32BadNetPath = 53;          // ERROR_BAD_NETPATH
inline constexpr unsigned long kWin32NetNameDeleted = 64;      // ERROR_NETNAME_DELETED
inline constexpr unsigned long kWin32BadDevType = 66;          // ERROR_BAD_DEV_TYPE
inline constexpr unsigned long kWin32BadNetName = 67;          // ERROR_BAD_NET_NAME
inline constexpr unsigned long kWin32SemTimeout = 121;         // ERROR_SEM_TIMEOUT
inline constexpr unsigned long kWin32InvalidName = 123;        // ERROR_INVALID_NAME
inline constexpr unsigned long kWin32BadPathname = 161;        // ERROR_BAD_PATHNAME
inline constexpr unsigned long kWin32Directory = 267;          // ERROR_DIRECTORY
inline constexpr unsigned long kWin32NetworkUnreachable = 1231; // ERROR_NETWORK_UNREACHABLE
inline constexpr unsigned long kWin32HostUnreachable = 1232;   // ERROR_HOST_UNREACHABLE
inline constexpr unsigned long kWin32LogonFailure = 1326;      // ERROR_LOGON_FAILURE

// Whether a Win32 error code means "no such file here". A PATH entry may name
// a folder that is gone, a drive without a medium, or a share that is
// unreachable, answers for another kind of device or refuses the stored
// login; these are as absent as a missing file. Anything else (access denied,
// a name too long) leaves the question open.
bool namesNothing(unsigned long win32Error);

// Finds `name` (given without extension) the Windows way: extensions from
// PATHEXT, the current directory first unless switched off, then PATH; a
// match that depends on the current directory is refused.
LookupResult lookPathWindows(const std::string& name, const WindowsLookupEnvironment& environment,
                             const WindowsFileProbe& probe);

// The file-system question of the POSIX search.
class PosixFileProbe {
public:
    virtual ~PosixFileProbe() = default;
    // A regular file (after following links) with at least one execute bit.
    // A candidate the system cannot examine (a folder without search
    // permission, a name too long) is no such file.
    virtual bool isExecutableFile(const std::string& path) const = 0;
};

// Finds `name` along a colon-separated PATH; an empty entry is the current
// directory, and any match through a relative directory is refused. A name
// holding "/" is not searched for but checked as it stands.
// Unlike the Windows search, a candidate that cannot be examined is passed
// over, as the shell's own search and execvp pass over it: a PATH that holds
// another user's folder is common on POSIX systems, and the search can only
// reach a later folder's file that the shell would run too.
LookupResult lookPathPosix(const std::string& name, const std::optional<std::string>& searchPath,
                           const PosixFileProbe& probe);

// The pieces of the Windows search, exposed for their own tests.
// PATHEXT's entries, lower-cased, each with its dot; an entry holding a
// backslash, a slash or a colon is left out.
std::vector<std::string> readPathExtensions(const std::optional<std::string>& pathExt);
std::vector<std::string> splitWindowsSearchPath(const std::string& searchPath);
bool isWindowsAbsolutePath(const std::string& path);
std::string joinWindowsPath(const std::string& directory, const std::string& name);

}  // namespace platform
