// Both executable searches over arbitrary names, PATH and PATHEXT texts and
// current directories, against a file probe the input drives: a path exists
// when the input lists it or when its hash, salted by the input, says so;
// the Windows probe cannot examine some paths, by a salted hash too, and two
// paths are the same file by one more. Each answer is judged by what must
// hold of it, not worked out again: a path found is absolute (when searched
// for), is there by the probe, is one of the candidates the search forms
// from PATH, the name and PATHEXT, and no candidate before it qualified; an
// error is one of the known forms, and what it claims holds of the probe.
#include <algorithm>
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
        return "cannot examine " + path + ": Access is denied.";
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

constexpr std::string_view kRelative = "cannot run executable found relative to current directory";
constexpr std::string_view kExaminingStart = "cannot examine ";
constexpr std::string_view kExaminingEnd = ": Access is denied.";

bool isSeparator(char c) { return c == '\\' || c == '/'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char toLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A drive and its root ("X:\"), or a share and what is under it
// ("\\server\share\..."): what a search may answer with on Windows.
bool looksAbsoluteOnWindows(std::string_view path) {
    if (path.size() >= 3 && isLetter(path[0]) && path[1] == ':' && isSeparator(path[2])) return true;
    if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1])) return false;
    path.remove_prefix(2);
    for (int name = 0; name < 2; ++name) {
        const auto end = std::find_if(path.begin(), path.end(), isSeparator);
        if (end == path.begin() || end == path.end()) return false;
        path.remove_prefix(static_cast<std::size_t>(end - path.begin()) + 1);
    }
    return true;
}

// The candidates in search order, by the directory they come from.
struct Search {
    bool searched = true;             // false: a name with a directory part, taken as it stands
    bool inCurrentDirectory = false;  // whether the first group is the current directory's
    std::vector<std::vector<std::string>> groups;
};

// One search's answer, and how a broken property about it is reported (the
// message is only put together then).
struct Verdict {
    const char* search;
    const std::string& name;
    const platform::LookupResult& result;

    [[noreturn]] void fail(const std::string& why) const {
        fuzzing::failWith(std::string(search) + " search for " + fuzzing::showBytes(name) + " gave " +
                          (result.error ? "error " + fuzzing::showBytes(*result.error) : fuzzing::showBytes(result.path)) +
                          why);
    }
};

// Where a walk through the candidates ends: at the first it reaches that is
// this path (in the current directory's group too, or only after it).
struct Stop {
    std::string path;
    bool inCurrentDirectoryToo = false;
};

// Walks the candidates in search order up to `stop` (through all of them
// without one) and fails if any before it could not be examined or
// qualified, but for the current directory's first match, which a search
// passes over to compare with what PATH gives, and returns; the candidates
// after that one in the current directory are never looked at.
template <typename Answer>
std::optional<std::string> checkNothingQualifiedBefore(const Search& search, const Answer& answer,
                                                       const std::optional<Stop>& stop, const Verdict& verdict) {
    std::optional<std::string> currentMatch;
    for (std::size_t group = 0; group < search.groups.size(); ++group) {
        const bool isCurrentDirectory = group == 0 && search.inCurrentDirectory;
        for (const std::string& candidate : search.groups[group]) {
            if (stop && candidate == stop->path && (stop->inCurrentDirectoryToo || !isCurrentDirectory)) return currentMatch;
            const platform::CandidateAnswer seen = answer(candidate);
            if (seen.error) verdict.fail(", yet " + fuzzing::showBytes(candidate) + " before it cannot be examined");
            if (!seen.found) continue;
            if (!isCurrentDirectory) verdict.fail(", yet " + fuzzing::showBytes(candidate) + " before it qualifies");
            currentMatch = candidate;
            break;
        }
    }
    if (stop) verdict.fail(", which is no candidate the search reaches");
    return currentMatch;
}

// Checks the pieces the Windows search is made of and forms its candidates
// from them: the extensions, the PATH entries and their joining with a name.
std::vector<std::string> readCheckedExtensions(const std::optional<std::string>& pathExt) {
    const std::vector<std::string> extensions = platform::readPathExtensions(pathExt);
    if (!pathExt || pathExt->empty()) {
        if (extensions != std::vector<std::string>{".com", ".exe", ".bat", ".cmd"}) {
            fuzzing::failWith("without PATHEXT the extensions are not the default ones");
        }
        return extensions;
    }
    // One extension per non-empty piece between semicolons, in order: the
    // piece in lower case, with a dot in front unless it has one. A piece
    // holding a separator or a colon would reach another folder or a stream:
    // it is none.
    std::vector<std::string> pieces(1);
    for (char c : *pathExt) {
        if (c == ';') {
            pieces.emplace_back();
        } else {
            pieces.back() += toLower(c);
        }
    }
    std::erase_if(pieces, [](const std::string& piece) {
        return piece.empty() || piece.find_first_of("\\/:") != std::string::npos;
    });
    bool matches = extensions.size() == pieces.size();
    for (std::size_t index = 0; matches && index < pieces.size(); ++index) {
        const std::string& piece = pieces[index];
        matches = extensions[index] == (piece.starts_with('.') ? piece : "." + piece);
    }
    if (!matches) fuzzing::failWith("PATHEXT " + fuzzing::showBytes(*pathExt) + " read as other extensions");
    return extensions;
}

std::vector<std::string> splitCheckedSearchPath(const std::string& path) {
    const std::vector<std::string> entries = platform::splitWindowsSearchPath(path);
    // The entries, put back together, are PATH without its quotes.
    std::string unquoted = path;
    std::erase(unquoted, '"');
    std::string joined;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (entries[index].find('"') != std::string::npos) {
            fuzzing::failWith("PATH entry " + fuzzing::showBytes(entries[index]) + " kept a quote");
        }
        joined += (index == 0 ? "" : ";") + entries[index];
    }
    if (joined != unquoted || (path.empty() != entries.empty())) {
        fuzzing::failWith("PATH " + fuzzing::showBytes(path) + " split into other entries");
    }
    return entries;
}

std::string joinChecked(const std::string& directory, const std::string& name) {
    const std::string joined = platform::joinWindowsPath(directory, name);
    // "X:" alone is the drive's current directory, so it gains no separator.
    const bool needsSeparator = !directory.empty() && !isSeparator(directory.back()) &&
                                !(directory.size() == 2 && isLetter(directory[0]) && directory[1] == ':');
    if (joined != directory + (needsSeparator ? "\\" : "") + name) {
        fuzzing::failWith(fuzzing::showBytes(directory) + " and " + fuzzing::showBytes(name) + " joined as " + fuzzing::showBytes(joined));
    }
    return joined;
}

Search formWindowsSearch(const std::string& name, const platform::WindowsLookupEnvironment& environment) {
    const std::vector<std::string> extensions = readCheckedExtensions(environment.PathExt);
    auto withExtensions = [&](const std::string& base) {
        std::vector<std::string> candidates;
        for (const std::string& extension : extensions) candidates.push_back(base + extension);
        if (extensions.empty()) candidates.push_back(base);
        return candidates;
    };
    Search search;
    if (name.find_first_of(":\\/") != std::string::npos) {
        search.searched = false;
        search.groups.push_back(withExtensions(name));
        return search;
    }
    search.inCurrentDirectory = !environment.NoDefaultCurrentDirectory;
    if (search.inCurrentDirectory) search.groups.push_back(withExtensions(joinChecked(environment.CurrentDirectory, name)));
    for (const std::string& directory : splitCheckedSearchPath(environment.Path.value_or(""))) {
        search.groups.push_back(withExtensions(joinChecked(directory, name)));
    }
    return search;
}

// PATH's entries split at colons, an empty one naming ".", each with a
// slash before the name unless it ends in one.
Search formPosixSearch(const std::string& name, const std::optional<std::string>& path) {
    Search search;
    if (name.find('/') != std::string::npos) {
        search.searched = false;
        search.groups.push_back({name});
        return search;
    }
    if (!path || path->empty()) return search;
    std::string entry;
    for (std::size_t at = 0; at <= path->size(); ++at) {
        if (at < path->size() && (*path)[at] != ':') {
            entry += (*path)[at];
            continue;
        }
        if (entry.empty()) entry = ".";
        search.groups.push_back({entry + (entry.ends_with('/') ? "" : "/") + name});
        entry.clear();
    }
    return search;
}


void checkWindows(const std::string& name, const platform::WindowsLookupEnvironment& environment, const InputProbe& probe) {
    const platform::LookupResult result = platform::lookPathWindows(name, environment, probe);
    const Verdict verdict{"Windows", name, result};
    const Search search = formWindowsSearch(name, environment);
    auto answer = [&](const std::string& path) { return probe.examineCandidate(path); };

    if (!result.error) {
        const std::string& found = result.path;
        if (search.searched && !looksAbsoluteOnWindows(found)) verdict.fail(", which is not absolute");
        const platform::CandidateAnswer there = answer(found);
        if (!there.found || there.error) verdict.fail(", which the probe does not find");
        // The current directory's match is refused or stands for the answer.
        const std::optional<std::string> currentMatch = checkNothingQualifiedBefore(search, answer, Stop{found}, verdict);
        if (currentMatch && probe.compareFiles(*currentMatch, found) != platform::SameFileAnswer::Yes) {
            verdict.fail(", yet the current directory's " + fuzzing::showBytes(*currentMatch) + " is another file");
        }
        return;
    }

    const std::string start = "exec: \"" + name + "\": ";
    if (!result.error->starts_with(start)) verdict.fail(", not about the name");
    const std::string reason = result.error->substr(start.size());
    if (reason == (search.searched ? "executable file not found in %PATH%" : "executable file not found")) {
        if (checkNothingQualifiedBefore(search, answer, std::nullopt, verdict)) {
            verdict.fail(", yet the current directory has a match");
        }
    } else if (search.searched && reason == kRelative) {
        // Something qualified: the first match on PATH, which is relative or
        // another file than the current directory's; or that one alone.
        std::optional<Stop> firstOnPath;
        for (std::size_t group = search.inCurrentDirectory ? 1 : 0; !firstOnPath && group < search.groups.size(); ++group) {
            for (const std::string& candidate : search.groups[group]) {
                if (!answer(candidate).found) continue;
                firstOnPath = Stop{candidate};
                break;
            }
        }
        const std::optional<std::string> currentMatch = checkNothingQualifiedBefore(search, answer, firstOnPath, verdict);
        if (!firstOnPath) {
            if (!currentMatch) verdict.fail(", yet nothing qualified");
            return;
        }
        const std::string& onPath = firstOnPath->path;
        if (looksAbsoluteOnWindows(onPath) &&
            (!currentMatch || probe.compareFiles(*currentMatch, onPath) == platform::SameFileAnswer::Yes)) {
            verdict.fail(", yet " + fuzzing::showBytes(onPath) + " on PATH qualifies");
        }
    } else if (reason.starts_with(kExaminingStart) && reason.ends_with(kExaminingEnd) &&
               reason.size() >= kExaminingStart.size() + kExaminingEnd.size()) {
        const std::string path =
            reason.substr(kExaminingStart.size(), reason.size() - kExaminingStart.size() - kExaminingEnd.size());
        if (!answer(path).error) verdict.fail(", about a path the probe can examine");
        checkNothingQualifiedBefore(search, answer, Stop{path, true}, verdict);
    } else {
        verdict.fail(", which is no known error");
    }
}

void checkPosix(const std::string& name, const std::optional<std::string>& path, const InputProbe& probe) {
    const platform::LookupResult result = platform::lookPathPosix(name, path, probe);
    const Verdict verdict{"POSIX", name, result};
    const Search search = formPosixSearch(name, path);
    auto answer = [&](const std::string& candidate) {
        return platform::CandidateAnswer{probe.isExecutableFile(candidate), std::nullopt};
    };

    if (!result.error) {
        const std::string& found = result.path;
        if (search.searched && !found.starts_with('/')) verdict.fail(", which is not absolute");
        if (!probe.isExecutableFile(found)) verdict.fail(", which is no executable file");
        checkNothingQualifiedBefore(search, answer, Stop{found}, verdict);
        return;
    }

    const std::string start = "exec: \"" + name + "\": ";
    if (!result.error->starts_with(start)) verdict.fail(", not about the name");
    const std::string reason = result.error->substr(start.size());
    if (reason == (search.searched ? "executable file not found in $PATH" : "executable file not found")) {
        checkNothingQualifiedBefore(search, answer, std::nullopt, verdict);
    } else if (search.searched && reason == kRelative) {
        // The first candidate that qualified is not absolute.
        for (const std::vector<std::string>& group : search.groups) {
            const std::string& candidate = group.front();
            if (!probe.isExecutableFile(candidate)) continue;
            if (candidate.starts_with('/')) verdict.fail(", yet " + fuzzing::showBytes(candidate) + " qualifies");
            return;
        }
        verdict.fail(", yet nothing qualified");
    } else {
        verdict.fail(", which is no known error");
    }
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

    checkWindows(name, environment, probe);
    checkPosix(name, environment.Path, probe);
    return 0;
}
