/*
 * Checks the POSIX program search against a fake set of executable paths, so no real file or PATH
 * matters. A table covers the search by bare name, and a second test covers names that hold a
 * slash and so skip the search. Each result carries either a path or an error.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/lookup.h"

namespace platform {
namespace {

const char* const notFound = "exec: \"docker\": executable file not found in $PATH";
const char* const relativeRefused = "exec: \"docker\": cannot run executable found relative to current directory";

class FakePosixFiles : public PosixFileProbe {
public:
    std::set<std::string> executables;
    // Paths are compared as plain text, so a test must list a file exactly as the search spells
    // it, such as "./docker" for an empty entry.
    bool isExecutableFile(const std::string& path) const override { return executables.count(path) != 0; }
};

struct PosixLookupCase {
    const char* description;
    std::optional<std::string> searchPath;
    std::set<std::string> executables;
    std::string expectedPath;
    std::optional<std::string> expectedError;
};

TEST(LookPathPosix, FollowsTheSearchRules) {
    // An empty entry counts as the current directory, but an unset or empty PATH has no entries,
    // so "./docker" is not even found there. A match through a relative entry ends the search with
    // the refusal: "/a::/b" is refused although /b/docker exists. Without such a match the search
    // goes on to /b.
    const PosixLookupCase cases[] = {
        {"found", "/usr/local/bin:/usr/bin", {"/usr/bin/docker"}, "/usr/bin/docker", {}},
        {"first match wins", "/a:/b", {"/a/docker", "/b/docker"}, "/a/docker", {}},
        {"trailing slash in an entry", "/opt/bin/", {"/opt/bin/docker"}, "/opt/bin/docker", {}},
        {"nothing found", "/usr/bin:/bin", {}, "", notFound},
        {"PATH unset", std::nullopt, {"./docker"}, "", notFound},
        {"PATH empty", "", {"./docker"}, "", notFound},
        {"empty entry in the middle is the current directory", "/a::/b", {"./docker", "/b/docker"}, "",
         relativeRefused},
        {"leading empty entry", ":/b", {"./docker"}, "", relativeRefused},
        {"trailing empty entry", "/b:", {"./docker"}, "", relativeRefused},
        {"empty entry without a match is passed over", "/a::/b", {"/b/docker"}, "/b/docker", {}},
        {"dot entry", ".:/b", {"./docker", "/b/docker"}, "", relativeRefused},
        {"relative entry", "bin:/b", {"bin/docker"}, "", relativeRefused},
        {"relative entry after an absolute match", "/b:bin", {"bin/docker", "/b/docker"}, "/b/docker", {}},
    };
    for (const PosixLookupCase& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        FakePosixFiles probe;
        probe.executables = testCase.executables;
        LookupResult result = lookPathPosix("docker", testCase.searchPath, probe);
        EXPECT_EQ(result.error, testCase.expectedError);
        // The path is compared only on success, so its value beside an error is left open.
        if (!testCase.expectedError) {
            EXPECT_EQ(result.path, testCase.expectedPath);
        }
    }
}

TEST(LookPathPosix, TakesANameWithASlashAsItStands) {
    FakePosixFiles probe;
    probe.executables = {"./docker"};
    LookupResult found = lookPathPosix("./docker", "/usr/bin", probe);
    // The same relative path that is refused when PATH leads to it is accepted when the caller
    // spells it out.
    EXPECT_EQ(found.path, "./docker");
    EXPECT_EQ(found.error, std::nullopt);

    LookupResult missing = lookPathPosix("/opt/docker", "/usr/bin", probe);
    // No search took place, so the message leaves out "in $PATH".
    EXPECT_EQ(missing.error, "exec: \"/opt/docker\": executable file not found");
}

}  // namespace
}  // namespace platform
