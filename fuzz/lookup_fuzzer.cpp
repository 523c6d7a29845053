// Both executable searches over arbitrary names, PATH and PATHEXT texts and
// current directories, against a file probe the input drives: a path exists
// when the input lists it or when its hash, salted by the input, says so;
// the Windows probe cannot examine some paths, by a salted hash too, and two
// paths are the same file by one more. Each answer must be
// the one the search rules give, worked out here from the same probe.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lookup.h"
#include "fuzz_input.h"

namespace {

std::uint64_t hashText(std::string_view text, std::uint64_t salt) {
    std::uint64_t hash = 0xCBF29CE484222325ull ^ salt;
    for (unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
    return hash ^ (hash >> 29);
}

class InputProbe : public platform::WindowsFileProbe, public platform::PosixFileProbe {
public:
    InputProbe(std::set<std::string> listed, std::uint64_t salt, unsigned density, bool failsSometimes)
        : listed_(std::move(listed)), salt_(salt), density_(density), failsSometimes_(failsSometimes) {}

    bool exists(const std::string& path) const {
        return listed_.contains(path) || (density_ != 0 && hashText(path, salt_) % density_ == 0);
    }
    std::optional<std::string> examiningError(const std::string& path) const {
        if (!failsSometimes_ || hashText(path, ~salt_) % 5 != 0) return std::nullopt;
        return "GetFileAttributesW " + path + ": Access is denied.";
    }
    platform::CandidateAnswer examineCandidate(const std::string& path) const override {
        if (auto error = examiningError(path)) return {false, error};
        return {exists(path), std::nullopt};
    }
    bool isExecutableFile(const std::string& path) const override { return exists(path); }
    platform::SameFileAnswer compareFiles(const std::string& first, const std::string& second) const override {
        if (first == second) return platform::SameFileAnswer::Yes;
        const std::uint64_t mixed = hashText(first, salt_) + hashText(second, salt_);
        return static_cast<platform::SameFileAnswer>(mixed % 3);
    }

private:
    std::set<std::string> listed_;
    std::uint64_t salt_;
    unsigned density_;
    bool failsSometimes_;
};

platform::LookupResult succeedWith(const std::string& path) { return {path, std::nullopt}; }
platform::LookupResult refuse(const std::string& name, const std::string& reason) {
    return {{}, "exec: \"" + name + "\": " + reason};
}
constexpr const char* kRelative = "cannot run executable found relative to current directory";

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string> readWindowsExtensions(const std::optional<std::string>& pathExt) {
    if (!pathExt || pathExt->empty()) return {".com", ".exe", ".bat", ".cmd"};
    std::vector<std::string> extensions;
    std::string_view rest = *pathExt;
    while (true) {
        std::string entry(rest.substr(0, rest.find(';')));
        for (char& c : entry) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        if (!entry.empty()) extensions.push_back(entry.front() == '.' ? entry : "." + entry);
        if (rest.find(';') == std::string_view::npos) break;
        rest.remove_prefix(rest.find(';') + 1);
    }
    return extensions;
}

std::vector<std::string> splitWindowsDirectories(const std::optional<std::string>& path) {
    if (!path || path->empty()) return {};
    std::vector<std::string> directories(1);
    bool quoted = false;
    for (char c : *path) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            directories.emplace_back();
        } else {
            directories.back() += c;
        }
    }
    return directories;
}

std::string joinWindows(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    const bool bareDrive = directory.size() == 2 && isLetter(directory[0]) && directory[1] == ':';
    return isSeparator(directory.back()) || bareDrive ? directory + name : directory + "\\" + name;
}

// "X:\..." or "\\server\share\..." (the share named, a separator after it).
bool isAbsoluteWindows(const std::string& path) {
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2])) return true;
    if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return false;
    const std::size_t server = path.find_first_of("\\/", 2);
    if (server == std::string::npos || server == 2) return false;
    const std::size_t share = path.find_first_of("\\/", server + 1);
    return share != std::string::npos && share != server + 1;
}

// The first candidate that exists, or the error of the first one that
// could not be examined before it.
struct Candidate {
    std::optional<std::string> path;
    std::optional<std::string> error;
};

Candidate findFirstWithExtension(const std::string& base, const std::vector<std::string>& extensions,
                             const InputProbe& probe) {
    std::vector<std::string> candidates;
    if (extensions.empty()) candidates.push_back(base);
    for (const std::string& extension : extensions) candidates.push_back(base + extension);
    for (const std::string& candidate : candidates) {
        if (auto error = probe.examiningError(candidate)) return {std::nullopt, error};
        if (probe.exists(candidate)) return {candidate, std::nullopt};
    }
    return {};
}

platform::LookupResult expectWindows(const std::string& name, const platform::WindowsLookupEnvironment& environment,
                                   const InputProbe& probe) {
    const std::vector<std::string> extensions = readWindowsExtensions(environment.PathExt);
    if (name.find_first_of(":\\/") != std::string::npos) {
        const Candidate candidate = findFirstWithExtension(name, extensions, probe);
        if (candidate.error) return refuse(name, *candidate.error);
        if (candidate.path) return succeedWith(*candidate.path);
        return refuse(name, "executable file not found");
    }
    std::optional<std::string> inCurrent;
    if (!environment.NoDefaultCurrentDirectory) {
        const Candidate candidate = findFirstWithExtension(joinWindows(environment.CurrentDirectory, name), extensions, probe);
        if (candidate.error) return refuse(name, *candidate.error);
        inCurrent = candidate.path;
    }
    for (const std::string& directory : splitWindowsDirectories(environment.Path)) {
        const Candidate candidate = findFirstWithExtension(joinWindows(directory, name), extensions, probe);
        if (candidate.error) return refuse(name, *candidate.error);
        const std::optional<std::string>& match = candidate.path;
        if (!match) continue;
        if (inCurrent && probe.compareFiles(*inCurrent, *match) != platform::SameFileAnswer::Yes) {
            return refuse(name, kRelative);
        }
        if (!isAbsoluteWindows(*match)) return refuse(name, kRelative);
        return succeedWith(*match);
    }
    if (inCurrent) return refuse(name, kRelative);
    return refuse(name, "executable file not found in %PATH%");
}

platform::LookupResult expectPosix(const std::string& name, const std::optional<std::string>& path,
                                 const InputProbe& probe) {
    if (name.find('/') != std::string::npos) {
        return probe.exists(name) ? succeedWith(name) : refuse(name, "executable file not found");
    }
    if (path && !path->empty()) {
        std::string_view rest = *path;
        while (true) {
            std::string directory(rest.substr(0, rest.find(':')));
            if (directory.empty()) directory = ".";
            const std::string candidate = directory + (directory.back() == '/' ? "" : "/") + name;
            if (probe.exists(candidate)) return candidate[0] == '/' ? succeedWith(candidate) : refuse(name, kRelative);
            if (rest.find(':') == std::string_view::npos) break;
            rest.remove_prefix(rest.find(':') + 1);
        }
    }
    return refuse(name, "executable file not found in $PATH");
}

void compare(const char* search, const platform::LookupResult& actual, const platform::LookupResult& expected) {
    if (actual.path == expected.path && actual.error == expected.error) return;
    fuzzing::failWith(std::string(search) + " search gave " + fuzzing::showBytes(actual.path) + " / " +
                      actual.error.value_or("no error") + ", expected " + fuzzing::showBytes(expected.path) + " / " +
                      expected.error.value_or("no error"));
}

}  // namespace

// Pieces: switches and salt, name, PATH, PATHEXT, current directory, then
// the paths that exist.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    if (pieces.size() < 5) pieces.resize(5);
    std::string switches = pieces[0];
    switches.resize(4);
    const unsigned flags = static_cast<unsigned char>(switches[0]);
    const std::uint64_t salt = static_cast<unsigned char>(switches[1]) | static_cast<unsigned char>(switches[2]) << 8;
    const unsigned density = static_cast<unsigned char>(switches[3]) % 8;
    const InputProbe probe(std::set<std::string>(pieces.begin() + 5, pieces.end()), salt, density, (flags & 8) != 0);

    platform::WindowsLookupEnvironment environment;
    if (!(flags & 1)) environment.Path = pieces[2];
    if (!(flags & 2)) environment.PathExt = pieces[3];
    environment.NoDefaultCurrentDirectory = (flags & 4) != 0;
    environment.CurrentDirectory = pieces[4];
    const std::string& name = pieces[1];

    compare("Windows", platform::lookPathWindows(name, environment, probe), expectWindows(name, environment, probe));
    compare("POSIX", platform::lookPathPosix(name, environment.Path, probe), expectPosix(name, environment.Path, probe));
    return 0;
}
