/*
 * Checks the listing step: which docker calls it makes, how lines become stack names, and which
 * failures warn and which end the run. Most tests run without -s and compare the printed stack
 * list. A bad line or a failed inspection costs only that container, while a listing that fails in
 * both forms is fatal. Each test fills a sandbox of its own before the run.
 */
#include <gtest/gtest.h>

#include "call_log.h"
#include "expectations.h"
#include "sandbox.h"

namespace e2e {
namespace {

constexpr const char* header = "Available stacks or Docker Compose projects to export:\n";
constexpr const char* nothingFound = "No Docker Compose projects or Docker Swarm stacks found.\n";
// An inspection that succeeds and has nothing to say about the stack, since names come from the
// listing.
constexpr const char* plainInspection = "[] {} [] {} always\n";

// The lengths are fixed at compile time, so an edit that changes the size of either template stops
// the build.
static_assert(listingTemplate.size() == 109);
static_assert(inspectionTemplate.size() == 326);

TEST(ListingTest, NoContainersListsNothingAndInspectsNothing) {
    Sandbox sandbox;
    // Empty output has no lines at all, so it must not give an incomplete line warning, unlike the
    // empty line inside a listing further down.
    sandbox.givePs("");
    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, nothingFound);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(sandbox.dockerCalls(), DockerCalls{psCall()});
}

TEST(ListingTest, AsksDockerWithTheTwoTemplatesAsSingleArguments) {
    Sandbox sandbox;
    // Answer only the exact listing call; any other spelling of it fails.
    writeFile(sandbox.scenario() / "ps.status", "125");
    fs::create_directory(sandbox.scenario() / "exact");
    // The reply is tied to the encoded argument list, so a template split over several arguments,
    // or altered by one character, would get status 125 instead.
    writeFile(sandbox.scenario() / "exact" / "ps.args", test_support::encodeCall(psCall()));
    writeFile(sandbox.scenario() / "exact" / "ps.out", "c1 shop-web-1 nginx shop\n");
    sandbox.giveInspect("c1", plainInspection);

    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.out, std::string(header) + "- shop\n");
    auto calls = sandbox.dockerCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], psCall());
    // Either form will do for a single container here; what counts is that the template arrives
    // unchanged as one argument.
    const std::vector<std::string> single{"inspect", "--format", std::string(inspectionTemplate), "c1"};
    const std::vector<std::string> batched{"inspect", "--format", batchInspectionTemplate(), "c1"};
    EXPECT_TRUE(calls[1] == single || calls[1] == batched) << calls[1][2];
}

TEST(ListingTest, StacksAreListedOnceEachInByteOrder) {
    Sandbox sandbox;
    sandbox.givePs(
        "c1 web-1 nginx web\n"
        "c2 api-1 node Api\n"
        "c3 x-1 busybox _x\n"
        "c4 db-1 postgres db\n"
        "c5 web-2 nginx web\n"
        "c6 b-1 busybox b2\n");
    for (const char* id : {"c1", "c2", "c3", "c4", "c5", "c6"}) sandbox.giveInspect(id, plainInspection);
    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    // Order is by byte value: A is 65, _ is 95 and b is 98, so Api precedes _x and b2. web comes
    // from both c1 and c5 but is printed once.
    EXPECT_EQ(result.out, std::string(header) + "- Api\n- _x\n- b2\n- db\n- web\n");
    EXPECT_EQ(result.err, "");
    auto calls = sandbox.dockerCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], psCall());
    EXPECT_EQ(inspectedIds(calls), (std::vector<std::string>{"c1", "c2", "c3", "c4", "c5", "c6"}));
}

TEST(ListingTest, NamespaceLabelWinsOverProjectLabel) {
    Sandbox sandbox;
    // c2 has only a namespace; with the empty project it moves to field 4,
    // and lands under the same key.
    sandbox.givePs("c1 app_web.1.x nginx proj app\nc2 app_db.1.y postgres app\n");
    sandbox.giveInspect("c1", plainInspection);
    sandbox.giveInspect("c2", plainInspection);
    ProcessResult result = sandbox.run({});
    // proj must not appear: c1 has both labels, and its fifth field, the namespace, is the one
    // used.
    EXPECT_EQ(result.out, std::string(header) + "- app\n");
}

TEST(ListingTest, ContainersWithoutLabelsAreNeverStacks) {
    Sandbox sandbox;
    // Three fields make a complete line, but with no fourth or fifth there is no stack to put the
    // container in.
    sandbox.givePs("c1 lonely nginx\n");
    sandbox.giveInspect("c1", plainInspection);
    EXPECT_EQ(sandbox.run({}).out, nothingFound);

    // The container's name is no substitute for a stack name, so asking for it fails.
    ProcessResult byName = sandbox.run({"-s", "lonely"});
    EXPECT_EQ(byName.exitStatus, 1);
    EXPECT_EQ(withoutTimestamps(byName.err), "TIME Stack or project 'lonely' not found.\n");
}

TEST(ListingTest, SkippedLinesAndFailedInspectionsWarnInLineOrder) {
    Sandbox sandbox;
    // Three kinds of short line: two fields ending in a carriage return, an empty line, and one of
    // spaces only.
    sandbox.givePs(
        "a b\r\n"
        "\n"
        "c1 web-1 nginx app\n"
        "c2 db-1 postgres db\n"
        "   \n"
        "c3 cache-1 redis cache");  // a last line without a line feed still counts
    sandbox.giveInspect("c1", plainInspection);
    sandbox.giveInspect("c2", "", 1);
    sandbox.giveInspect("c3", plainInspection);
    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    // The warning for c2 stands between those of the lines around it, so short lines cannot simply
    // all be reported before the inspections. The carriage return is gone from "a b", while the
    // three spaces of the blank line are kept.
    EXPECT_EQ(withoutTimestamps(result.err),
              "TIME Warning: Skipping incomplete line: a b\n"
              "TIME Warning: Skipping incomplete line: \n"
              "TIME Warning: Error inspecting container c2: exit status 1\n"
              "TIME Warning: Skipping incomplete line:    \n");
    // The container that could not be inspected takes its stack with it.
    EXPECT_EQ(result.out, std::string(header) + "- app\n- cache\n");
}

TEST(ListingTest, InspectionEndedBySignalIsAWarning) {
    Sandbox sandbox;
    sandbox.givePs("c1 web-1 nginx app\n");
    sandbox.giveInspect("c1", plainInspection);
    // The reply still has its valid text, but ending by a signal makes it a failure, worded
    // "signal: killed" and not as an exit status.
    sandbox.giveInspectStatusText("c1", "signal 9");
    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(withoutTimestamps(result.err), "TIME Warning: Error inspecting container c1: signal: killed\n");
    EXPECT_EQ(result.out, nothingFound);
}

TEST(ListingTest, FailingListingIsFatalAndIgnoresItsOutput) {
    for (int status : {1, 2, 255}) {
        SCOPED_TRACE(status);
        Sandbox sandbox;
        // The output is a valid line, so a stack would be printed if the status were ignored.
        sandbox.givePs("c1 web-1 nginx app\n", status);
        sandbox.giveInspect("c1", plainInspection);
        ProcessResult result = sandbox.run({});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(withoutTimestamps(result.err),
                  "TIME Error fetching container list: exit status " + std::to_string(status) + "\n");
        // Any of these statuses leads to a try with the second form; when that fails too, nothing
        // is inspected.
        EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(), labelIndexPsCall()}));
    }
}

// Where `docker` is podman, its ps refuses the first form (no `.Label`
// function) and lists with the second; the rest runs as with docker.
TEST(ListingTest, DockerBeingPodmanListsWithTheSecondForm) {
    Sandbox sandbox;
    sandbox.setSwitch("plays-podman");
    // The lines show where empty labels leave spaces: a project alone has one at the end, a
    // namespace alone has two in front of it, and a container with neither ends in two. Splitting
    // must still find shop, app and no stack.
    sandbox.givePs(
        "c1 shop-web-1 localhost/nginx:1.25 shop \n"
        "c2 shop-db-1 localhost/postgres:16 shop \n"
        "c3 app_api.1.x localhost/api  app\n"
        "c4 lonely localhost/busybox  \n");
    for (const char* id : {"c1", "c2", "c3", "c4"}) sandbox.giveInspect(id, plainInspection);
    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, std::string(header) + "- app\n- shop\n");
    EXPECT_EQ(result.err, "");
    // c4 belongs to no stack but is in the batch all the same.
    EXPECT_EQ(sandbox.dockerCalls(),
              (DockerCalls{psCall(), labelIndexPsCall(), batchInspectCall({"c1", "c2", "c3", "c4"})}));
}

// The second form is only a guess at what went wrong: a docker that fails
// both ways is reported by its first error.
TEST(ListingTest, BothFormsFailingReportsTheFirstError) {
    Sandbox sandbox;
    // The two forms fail with different statuses, so the message shows which was kept: it must say
    // 1, not 125. The text printed by the first form is not used.
    sandbox.giveExactReply("docker-form", psCall(), "c1 web-1 nginx app\n", 1);
    sandbox.giveExactReply("podman-form", labelIndexPsCall(), "", 125);
    ProcessResult result = sandbox.run({"-s", "app"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(withoutTimestamps(result.err), "TIME Error fetching container list: exit status 1\n");
    EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(), labelIndexPsCall()}));
}

TEST(ListingTest, ListingEndedBySignalIsFatal) {
    Sandbox sandbox;
    // Only a status is given and no listing text; the signal's name must reach the message.
    writeFile(sandbox.scenario() / "ps.status", "signal 9");
    ProcessResult result = sandbox.run({"-s", "app"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(withoutTimestamps(result.err), "TIME Error fetching container list: signal: killed\n");
}

}  // namespace
}  // namespace e2e
