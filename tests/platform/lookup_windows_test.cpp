/*
 * Checks the Windows program search and the path rules under it without touching a real file
 * system, registry or environment. The probe answers from maps filled by each test and logs the
 * paths it is asked about, while makeEnvironment supplies PATH, PATHEXT, the current-directory
 * switch and a fixed current directory. The search tests compare the result or the order of
 * probes. The later tests call the helpers for absolute paths, PATH splitting, extensions and
 * error codes directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/lookup.h"

namespace platform {
namespace {

const char* const notFound = "exec: \"docker\": executable file not found in %PATH%";
const char* const relativeRefused = "exec: \"docker\": cannot run executable found relative to current directory";

// Files are paths with an identity: two paths with one identity are two
// names of the same file (a link, or a directory reached two ways).
class FakeWindowsFiles : public WindowsFileProbe {
public:
    // Keys are matched as exact text, case included, so a test must spell a path as the search
    // builds it.
    std::map<std::string, int> files;
    // Applies to the comparison of two files only; a path listed here can still be found as a
    // candidate.
    std::set<std::string> unexaminable;
    std::map<std::string, std::string> failing;  // path -> the system's reason
    // Mutable because the probe's methods are const, yet the order of the questions has to be
    // recorded.
    mutable std::vector<std::string> probed;

    CandidateAnswer examineCandidate(const std::string& path) const override {
        probed.push_back(path);
        // A scripted failure comes before the look into `files`, so a path listed in both counts
        // as failing.
        if (auto failure = failing.find(path); failure != failing.end()) return {false, failure->second};
        return {files.count(path) != 0, std::nullopt};
    }
    SameFileAnswer compareFiles(const std::string& first, const std::string& second) const override {
        if (unexaminable.count(first) || unexaminable.count(second)) return SameFileAnswer::CannotExamine;
        // Both paths must be in `files`, because at() throws for a missing key. A comparison is
        // meant only for candidates that were found before.
        return files.at(first) == files.at(second) ? SameFileAnswer::Yes : SameFileAnswer::No;
    }
};

WindowsLookupEnvironment makeEnvironment(std::optional<std::string> path, std::optional<std::string> pathExt = {},
                                         bool noDefaultCurrentDirectory = false) {
    // The current directory is always C:\work, so files listed under that folder are the ones the
    // search meets there.
    return {std::move(path), std::move(pathExt), noDefaultCurrentDirectory, "C:\\work"};
}

struct WindowsLookupCase {
    const char* description;
    WindowsLookupEnvironment environment;
    std::map<std::string, int> files;
    std::set<std::string> unexaminable;
    std::string expectedPath;
    std::optional<std::string> expectedError;
    // Has a default so that rows without a failing probe can leave it out.
    std::map<std::string, std::string> failing = {};
};

// Shared by the scripted failure and the expected error of one row, which shows that the system's
// reason reaches the message unchanged.
const char* const deniedReason = "cannot examine C:\\locked\\docker.com: Access is denied";

// The current directory is a guard here, not a source of programs: a match there never becomes the
// result, but it can turn a PATH match into a refusal.
TEST(LookPathWindows, FollowsTheSearchRules) {
    // With identity 7 on both C:\work\docker.exe and C:\bin\docker.exe, the PATH file is returned.
    // With identities 1 and 2, or when either file cannot be compared, the search refuses.
    // Relative entries are refused even if they lead to the same file, as "." does with identity
    // 3. The entry "C:" gives "C:docker.exe" with no separator added, since a separator would turn
    // it into the root of the drive.
    const WindowsLookupCase cases[] = {
        {"nothing anywhere", makeEnvironment("C:\\bin"), {}, {}, "", notFound},
        {"found on PATH", makeEnvironment("C:\\bin"), {{"C:\\bin\\docker.exe", 1}}, {}, "C:\\bin\\docker.exe", {}},
        {"later PATH entry", makeEnvironment("C:\\a;C:\\b"), {{"C:\\b\\docker.exe", 1}}, {}, "C:\\b\\docker.exe", {}},
        {"first PATH match wins", makeEnvironment("C:\\a;C:\\b"),
         {{"C:\\a\\docker.exe", 1}, {"C:\\b\\docker.exe", 2}}, {}, "C:\\a\\docker.exe", {}},
        {"only in the current directory", makeEnvironment("C:\\bin"), {{"C:\\work\\docker.exe", 1}}, {}, "",
         relativeRefused},
        {"only in the current directory, probe switched off", makeEnvironment("C:\\bin", {}, true),
         {{"C:\\work\\docker.exe", 1}}, {}, "", notFound},
        {"current directory and PATH hold the same file", makeEnvironment("C:\\bin"),
         {{"C:\\work\\docker.exe", 7}, {"C:\\bin\\docker.exe", 7}}, {}, "C:\\bin\\docker.exe", {}},
        {"current directory and PATH hold different files", makeEnvironment("C:\\bin"),
         {{"C:\\work\\docker.exe", 1}, {"C:\\bin\\docker.exe", 2}}, {}, "", relativeRefused},
        {"current directory file cannot be examined", makeEnvironment("C:\\bin"),
         {{"C:\\work\\docker.exe", 1}, {"C:\\bin\\docker.exe", 1}}, {"C:\\work\\docker.exe"}, "", relativeRefused},
        {"PATH file cannot be examined", makeEnvironment("C:\\bin"),
         {{"C:\\work\\docker.exe", 1}, {"C:\\bin\\docker.exe", 1}}, {"C:\\bin\\docker.exe"}, "", relativeRefused},
        {"different files, probe switched off", makeEnvironment("C:\\bin", {}, true),
         {{"C:\\work\\docker.exe", 1}, {"C:\\bin\\docker.exe", 2}}, {}, "C:\\bin\\docker.exe", {}},
        {"relative PATH entry", makeEnvironment("bin;C:\\other"), {{"bin\\docker.exe", 1}, {"C:\\other\\docker.exe", 2}},
         {}, "", relativeRefused},
        {"relative PATH entry naming the current directory", makeEnvironment("."),
         {{"C:\\work\\docker.exe", 3}, {".\\docker.exe", 3}}, {}, "", relativeRefused},
        {"drive-relative PATH entry", makeEnvironment("C:"), {{"C:docker.exe", 1}}, {}, "", relativeRefused},
        {"root-relative PATH entry", makeEnvironment("\\tools"), {{"\\tools\\docker.exe", 1}}, {}, "",
         relativeRefused},
        {"PATH entry with a trailing separator", makeEnvironment("C:\\bin\\"), {{"C:\\bin\\docker.exe", 1}}, {},
         "C:\\bin\\docker.exe", {}},
        {"PATH entry with forward slashes", makeEnvironment("C:/bin"), {{"C:/bin\\docker.exe", 1}}, {},
         "C:/bin\\docker.exe", {}},
        {"network share", makeEnvironment("\\\\server\\share\\tools"), {{"\\\\server\\share\\tools\\docker.exe", 1}},
         {}, "\\\\server\\share\\tools\\docker.exe", {}},
        {"network share root", makeEnvironment("\\\\server\\share"), {{"\\\\server\\share\\docker.exe", 1}}, {},
         "\\\\server\\share\\docker.exe", {}},
        {"quoted entry holding a separator", makeEnvironment("\"C:\\my;tools\";C:\\bin"),
         {{"C:\\my;tools\\docker.exe", 1}, {"C:\\bin\\docker.exe", 2}}, {}, "C:\\my;tools\\docker.exe", {}},
        {"quotes inside an entry are removed", makeEnvironment("C:\\\"Program Files\"\\Docker"),
         {{"C:\\Program Files\\Docker\\docker.exe", 1}}, {}, "C:\\Program Files\\Docker\\docker.exe", {}},
        {"an empty PATH entry is the current directory, refused", makeEnvironment(";C:\\bin;", {}, true),
         {{"docker.exe", 1}}, {}, "", relativeRefused},
        {"PATH unset", makeEnvironment(std::nullopt), {{"C:\\bin\\docker.exe", 1}}, {}, "", notFound},
        {"PATH unset, current directory match", makeEnvironment(std::nullopt), {{"C:\\work\\docker.exe", 1}}, {}, "",
         relativeRefused},
        {"default extensions: .com before .exe", makeEnvironment("C:\\bin"),
         {{"C:\\bin\\docker.exe", 1}, {"C:\\bin\\docker.com", 2}}, {}, "C:\\bin\\docker.com", {}},
        {"default extensions reach .cmd", makeEnvironment("C:\\bin"), {{"C:\\bin\\docker.cmd", 1}}, {},
         "C:\\bin\\docker.cmd", {}},
        {"default extensions never try the bare name", makeEnvironment("C:\\bin"), {{"C:\\bin\\docker", 1}}, {}, "",
         notFound},
        {"PATHEXT empty means the defaults", makeEnvironment("C:\\bin", ""), {{"C:\\bin\\docker.bat", 1}}, {},
         "C:\\bin\\docker.bat", {}},
        {"PATHEXT upper case, in its own order", makeEnvironment("C:\\bin", ".EXE;.COM"),
         {{"C:\\bin\\docker.com", 1}, {"C:\\bin\\docker.exe", 2}}, {}, "C:\\bin\\docker.exe", {}},
        {"PATHEXT entries without dots", makeEnvironment("C:\\bin", "PS1;exe"), {{"C:\\bin\\docker.exe", 1}}, {},
         "C:\\bin\\docker.exe", {}},
        {"PATHEXT replaces the defaults", makeEnvironment("C:\\bin", ".ps1"), {{"C:\\bin\\docker.exe", 1}}, {}, "",
         notFound},
        {"PATHEXT of separators only tries the bare name", makeEnvironment("C:\\bin", ";;"),
         {{"C:\\bin\\docker", 1}}, {}, "C:\\bin\\docker", {}},
        {"PATHEXT of separators only skips extensions", makeEnvironment("C:\\bin", ";;"),
         {{"C:\\bin\\docker.exe", 1}}, {}, "", notFound},
        // A candidate the system cannot answer for is reported rather than
        // passed over for a later one.
        {"PATH candidate that cannot be examined", makeEnvironment("C:\\locked;C:\\bin"),
         {{"C:\\bin\\docker.exe", 1}}, {}, "", std::string("exec: \"docker\": ") + deniedReason,
         {{"C:\\locked\\docker.com", deniedReason}}},
        {"current directory candidate that cannot be examined", makeEnvironment("C:\\bin"),
         {{"C:\\bin\\docker.exe", 1}}, {}, "", "exec: \"docker\": denied",
         {{"C:\\work\\docker.exe", "denied"}}},
        {"failing candidate after the match is never examined", makeEnvironment("C:\\bin"),
         {{"C:\\bin\\docker.com", 1}}, {}, "C:\\bin\\docker.com", {}, {{"C:\\bin\\docker.exe", "denied"}}},
    };
    // Each row gets a fresh probe, so files and failures do not carry over to the next one.
    for (const WindowsLookupCase& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        FakeWindowsFiles probe;
        probe.files = testCase.files;
        probe.unexaminable = testCase.unexaminable;
        probe.failing = testCase.failing;
        LookupResult result = lookPathWindows("docker", testCase.environment, probe);
        EXPECT_EQ(result.error, testCase.expectedError);
        // The path is checked only for rows that expect success; for the others the error decides.
        if (!testCase.expectedError) {
            EXPECT_EQ(result.path, testCase.expectedPath);
        }
    }
}

TEST(LookPathWindows, SkipsTheCurrentDirectoryWhenSwitchedOffEvenWithAnEmptyValue) {
    // With no files at all, no match can end the search early, so it runs through its whole list
    // of candidates.
    FakeWindowsFiles probe;
    lookPathWindows("docker", makeEnvironment("C:\\bin", {}, true), probe);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // path starts with the current directory.
    for (const std::string& path : probe.probed) EXPECT_NE(path.rfind("C:\\work\\", 0), 0u) << path;
}

TEST(LookPathWindows, TriesTheCurrentDirectoryBeforePath) {
    FakeWindowsFiles probe;
    lookPathWindows("docker", makeEnvironment("C:\\bin", ".exe"), probe);
    // A single extension leaves one candidate per folder, which makes the order of the folders
    // plain to see.
    EXPECT_EQ(probe.probed, (std::vector<std::string>{"C:\\work\\docker.exe", "C:\\bin\\docker.exe"}));
}

TEST(LookPathWindows, ChecksANameWithADirectoryWithoutSearching) {
    FakeWindowsFiles probe;
    // The name is given without its extension, so the search still has to add ".exe" to reach this
    // file.
    probe.files = {{"C:\\tools\\docker.exe", 1}};
    LookupResult found = lookPathWindows("C:\\tools\\docker", makeEnvironment("C:\\bin"), probe);
    EXPECT_EQ(found.path, "C:\\tools\\docker.exe");
    EXPECT_EQ(found.error, std::nullopt);

    LookupResult missing = lookPathWindows("C:\\elsewhere\\docker", makeEnvironment("C:\\bin"), probe);
    // C:\bin is not consulted for such a name, so the message does not mention %PATH%.
    EXPECT_EQ(missing.error, "exec: \"C:\\elsewhere\\docker\": executable file not found");

    // The .exe from above is still listed, but ".com" comes first in the default extensions, so
    // its failure is reported before the .exe is reached.
    probe.failing = {{"C:\\tools\\docker.com", "denied"}};
    LookupResult unknown = lookPathWindows("C:\\tools\\docker", makeEnvironment("C:\\bin"), probe);
    EXPECT_EQ(unknown.error, "exec: \"C:\\tools\\docker\": denied");
}

TEST(WindowsPathRules, RecognisesAbsolutePaths) {
    // A path counts only if it means the same place whatever the current drive and folder are.
    // "C:bin" depends on the current folder of drive C, and "\bin" on the current drive. A share
    // needs a further part after its name: "\\server\share" fails, yet a file directly in that
    // share passes. The drive must be a letter, so "1:\bin" fails.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\bin", true},           {"c:/bin", true},          {"C:", false},
        {"C:bin", false},            {"\\bin", false},          {"/bin", false},
        {"bin", false},              {"", false},               {"\\\\server\\share\\x", true},
        {"//server/share/x", true},  {"\\\\server\\share", false}, {"\\\\server", false},
        {"\\\\\\share\\x", false},   {"\\\\?\\C:\\bin", true},  {"1:\\bin", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(isWindowsAbsolutePath(path), expected) << path;
}

TEST(WindowsPathRules, SplitsPathOutsideQuotesAndDropsTheQuotes) {
    // An empty string gives no entries at all, not one empty entry that would stand for the
    // current directory.
    EXPECT_EQ(splitWindowsSearchPath(""), std::vector<std::string>{});
    // Empty entries are kept, the one after the last separator included, because the search must
    // see them to refuse what they lead to.
    EXPECT_EQ(splitWindowsSearchPath("a;;b;"), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(splitWindowsSearchPath("\"a;b\";c"), (std::vector<std::string>{"a;b", "c"}));
    // A quote that is never closed runs to the end, so the later separators become part of the
    // entry.
    EXPECT_EQ(splitWindowsSearchPath("\"a;b;c"), (std::vector<std::string>{"a;b;c"}));
    // The quotes make an entry even with nothing between them, unlike the empty string above.
    EXPECT_EQ(splitWindowsSearchPath("\"\""), (std::vector<std::string>{""}));
}

TEST(WindowsPathRules, ReadsPathExtensions) {
    const std::vector<std::string> defaults{".com", ".exe", ".bat", ".cmd"};
    EXPECT_EQ(readPathExtensions(std::nullopt), defaults);
    EXPECT_EQ(readPathExtensions(""), defaults);
    // A value made of separators is not empty, so the defaults stay out and the list has no
    // extensions. In the search this leads to the bare name being tried.
    EXPECT_EQ(readPathExtensions(";"), std::vector<std::string>{});
    // Entries are put in lower case, a missing dot is added and empty entries are dropped, while
    // the given order stays.
    EXPECT_EQ(readPathExtensions(".COM;;Exe;.Py"), (std::vector<std::string>{".com", ".exe", ".py"}));
    // Entries that would reach another folder or a stream are no extensions.
    EXPECT_EQ(readPathExtensions(".BAT\\.;.cmd/;.exe:x;..\\x.bat;.COM"), std::vector<std::string>{".com"});
}

// A PATH entry that names nothing reachable is passed over; any other answer
// stops the search, since passing over it could pick a later folder's file.
TEST(WindowsPathRules, TellsAbsentCandidatesFromOnesThatCannotBeExamined) {
    // The line runs between a place that is not there and one that is there but closed. An unknown
    // share (67) is passed over, while a share that denies access (65) stops the search. Code 0
    // names no error and so is no proof of absence.
    const std::pair<unsigned long, bool> cases[] = {
        {2, true},      // ERROR_FILE_NOT_FOUND
        {3, true},      // ERROR_PATH_NOT_FOUND
        {15, true},     // ERROR_INVALID_DRIVE: a drive letter nobody uses
        {21, true},     // ERROR_NOT_READY: a drive without a medium
        {53, true},     // ERROR_BAD_NETPATH: a server that does not answer
        {64, true},     // ERROR_NETNAME_DELETED
        {66, true},     // ERROR_BAD_DEV_TYPE: a share that answers for another kind of device
        {67, true},     // ERROR_BAD_NET_NAME: a share the server does not have
        {121, true},    // ERROR_SEM_TIMEOUT: a server that stopped answering
        {123, true},    // ERROR_INVALID_NAME
        {161, true},    // ERROR_BAD_PATHNAME
        {267, true},    // ERROR_DIRECTORY
        {1231, true},   // ERROR_NETWORK_UNREACHABLE
        {1232, true},   // ERROR_HOST_UNREACHABLE
        {1326, true},   // ERROR_LOGON_FAILURE: a share that refuses the stored login
        {0, false},
        {5, false},     // ERROR_ACCESS_DENIED
        {32, false},    // ERROR_SHARING_VIOLATION
        {65, false},    // ERROR_NETWORK_ACCESS_DENIED
        {206, false},   // ERROR_FILENAME_EXCED_RANGE
        {1920, false},  // ERROR_CANT_ACCESS_FILE
    };
    // The code is printed on a mismatch, since the loop would not otherwise show which row failed.
    for (const auto& [code, absent] : cases) EXPECT_EQ(namesNothing(code), absent) << code;
}

}  // namespace
}  // namespace platform
