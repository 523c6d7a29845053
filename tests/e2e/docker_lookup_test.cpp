/*
 * Checks how the program finds docker, by running it with chosen PATH values and planted docker
 * files. A PATH without docker and a PATH that reaches one through a relative directory both end
 * in exit 1, each with its own fatal line. An entry that cannot be run is passed over in favour of
 * a later one. The sandbox's record of docker calls shows whether a fake docker was started.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "expectations.h"
#include "sandbox.h"

namespace e2e {
namespace {

constexpr const char* notFound =
    "TIME Error fetching container list: exec: \"docker\": executable file not found in $PATH\n";
constexpr const char* relativeRefused =
    "TIME Error fetching container list: exec: \"docker\": cannot run executable found relative to current "
    "directory\n";

TEST(DockerLookupTest, NoDockerOnThePathIsFatal) {
    Sandbox sandbox;
    fs::path empty = sandbox.work().parent_path() / "empty";
    fs::create_directory(empty);
    // An existing directory without docker, a directory that does not exist and an unset PATH must
    // all give the same message.
    for (const std::optional<std::string>& path :
         {std::optional<std::string>(empty.string()), std::optional<std::string>("/no/such/dir"),
          std::optional<std::string>()}) {
        SCOPED_TRACE(path.value_or("(unset)"));
        ProcessResult result = sandbox.runWithPath({}, path);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(withoutTimestamps(result.err), notFound);
    }
    EXPECT_TRUE(sandbox.dockerCalls().empty());
}

TEST(DockerLookupTest, DockerFoundThroughARelativeDirectoryIsRefused) {
    Sandbox sandbox;
    sandbox.givePs("");
    installFakeDocker(sandbox.work());
    fs::create_directory(sandbox.work() / "tools");
    installFakeDocker(sandbox.work() / "tools");
    fs::path empty = sandbox.work().parent_path() / "empty";
    fs::create_directory(empty);
    // An empty PATH element stands for the current directory, so a leading, trailing or doubled
    // colon reaches the docker in the working directory just as "." does, and "tools" reaches the
    // second copy. Without these copies the runs would end in the not-found line instead.
    for (const std::string& path : {std::string("."), ":" + empty.string(), empty.string() + ":",
                                    empty.string() + "::" + empty.string(), std::string("tools")}) {
        SCOPED_TRACE(path);
        ProcessResult result = sandbox.runWithPath({}, path);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(withoutTimestamps(result.err), relativeRefused);
    }
    EXPECT_TRUE(sandbox.dockerCalls().empty());
}

TEST(DockerLookupTest, ADockerInTheCurrentDirectoryIsNotLookedAt) {
    Sandbox sandbox;
    sandbox.givePs("");
    installFakeDocker(sandbox.work());
    // PATH does not lead to the copy in the working directory here, so its presence must not cause
    // the relative-directory error.
    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "No Docker Compose projects or Docker Swarm stacks found.\n");
}

// The tests run as root, for whom access() calls every file executable; the
// lookup must go by the execute bits.
TEST(DockerLookupTest, EntriesThatCannotRunAreSkipped) {
    Sandbox sandbox;
    sandbox.givePs("");
    fs::path root = sandbox.work().parent_path();
    fs::create_directory(root / "plain");
    // The exit status 3 would make a mistaken start of this file show up as a failed run.
    writeFile(root / "plain" / "docker", "#!/bin/sh\nexit 3\n");
    ASSERT_EQ(chmod((root / "plain" / "docker").c_str(), 0644), 0);
    // A directory normally has its execute bits set, so the lookup must also check that the entry
    // is not a directory.
    fs::create_directories(root / "folder" / "docker");
    ProcessResult result =
        sandbox.runWithPath({}, (root / "plain").string() + ":" + (root / "folder").string() + ":" +
                                    sandbox.bin().string());
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "No Docker Compose projects or Docker Swarm stacks found.\n");
    // With no containers listed there is nothing to inspect, so the listing is the one call.
    EXPECT_EQ(sandbox.dockerCalls(), DockerCalls{psCall()});
}

}  // namespace
}  // namespace e2e
