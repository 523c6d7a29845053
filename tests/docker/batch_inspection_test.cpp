#include "docker/batch_inspection.h"

#include <gtest/gtest.h>

#include <map>

#include "pinned_templates.h"
#include "scripted_docker.h"

namespace docker {
namespace {

// The client's own ID field: the engine's raw "Id" would make the client run
// the whole template against raw JSON, which lacks members left empty.
TEST(BatchInspectionTemplate, PutsTheFullIdBeforeTheInspectionTemplate) {
    EXPECT_EQ(batchInspectionTemplate(),
              std::string(test_support::pinned::idPrefix) + inspectionTemplate);
}

TEST(MatchBatchOutput, MapsLinesToListedIdsByPrefix) {
    using Lines = std::vector<std::optional<std::string>>;
    // Two kinds of nullopt occur in expected: an inner one means that this ID had no line, the
    // outer one that the output as a whole cannot be relied on.
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::string output;
        std::optional<Lines> expected;
    };
    // The full ID ends at the first blank and the rest is the inspection, so "c1ff " gives an
    // empty text, not a missing one. A line has to fit exactly one listed ID: abcdef starts with
    // both ab and abc, so the whole output is given up instead of guessing. The same holds for a
    // second line for c1.
    const Case cases[] = {
        {"every container found", {"c1", "d2"}, "c1ffff [] {} [] {} always\nd2eeee null null null null no\n",
         Lines{"[] {} [] {} always", "null null null null no"}},
        {"a vanished container has no line", {"c1", "d2", "e3"}, "c1ff A\ne3ff C\n", Lines{"A", std::nullopt, "C"}},
        {"crlf line ends and a missing final line feed", {"c1", "d2"}, "c1ff A\r\nd2ff B", Lines{"A", "B"}},
        {"the empty line docker prints when it found nothing", {"c1", "d2"}, "\n", Lines{std::nullopt, std::nullopt}},
        {"nothing printed", {"c1", "d2"}, "", Lines{std::nullopt, std::nullopt}},
        {"an empty rest is kept", {"c1", "d2"}, "c1ff \nd2ff x\n", Lines{"", "x"}},
        {"a docker that ignored the template", {"c1", "d2"}, "[] {} [] {} always\n[] {} [] {} no\n", std::nullopt},
        {"a line without a blank", {"c1", "d2"}, "c1ffff\n", std::nullopt},
        {"a line that starts with a blank", {"c1", "d2"}, " c1 x\n", std::nullopt},
        {"an ID nobody listed", {"c1", "d2"}, "c1ff A\nzz B\n", std::nullopt},
        {"a full ID two listed IDs prefix", {"ab", "abc"}, "abcdef A\n", std::nullopt},
        {"two lines for one container", {"c1", "d2"}, "c1ff A\nc1ff B\n", std::nullopt},
        {"the same ID listed twice", {"c1", "c1"}, "c1ff A\nc1ff A\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchBatchOutput(c.output, c.ids), c.expected) << c.name;
    }
}

// The single runs of the IDs, by the ID's template.
std::vector<std::string> singleCalls(const test_support::ScriptedDocker& docker) {
    // A call is laid out as inspect, --format, template, then the IDs, so index 2 tells single
    // runs from batches and index 3 is the first ID. at() throws on a shorter call instead of
    // reading past its end.
    std::vector<std::string> ids;
    for (const auto& call : docker.calls()) {
        if (call.at(2) == inspectionTemplate) ids.push_back(call.at(3));
    }
    return ids;
}

std::size_t batchedCalls(const test_support::ScriptedDocker& docker) {
    std::size_t count = 0;
    // The comparison yields a bool, which adds 1 for a batch and 0 for a single run.
    for (const auto& call : docker.calls()) count += call.at(2) == batchInspectionTemplate();
    return count;
}

class InspectContainersTest : public ::testing::Test {
protected:
    // The samples differ in what makes a line hard to split: b2 has a blank inside a JSON string,
    // c3 ends in an empty value after its last blank, and d4 carries further values after the
    // restart policy.
    void SetUp() override {
        giveContainer("a1", "[\"TZ=UTC\"] {\"net\":{}} [] {} always\n");
        giveContainer("b2", "[\"X=a b\"] {} [] {\"80/tcp\":[{\"HostIp\":\"\",\"HostPort\":\"8080\"}]} no\n");
        giveContainer("c3", "null null null null \n");
        giveContainer("d4", "[] {} [] {} on-failure 3 {\"/run\":\"size=1m\"} \"container:a1ff\" \"app@sha256:ab\"\n");
    }

    // A container whose full ID its listed ID only starts.
    void giveContainer(const std::string& id, const std::string& inspection) {
        // For a1 the full ID is a10000. Since it differs from the listed ID, a batched line can be
        // assigned only by prefix, not by equality.
        docker.giveInspect(id, inspection);
        docker.giveFullId(id, id + "0000");
    }

    // What one inspection per container gives: the batched path must match it.
    std::vector<InspectResult> singly(const std::vector<std::string>& ids) {
        // Runs against a copy, so switching off batch refusal here does not change the script the
        // test has set up.
        test_support::ScriptedDocker reference = docker;
        reference.script.inspectRefusesBatches = false;
        std::vector<InspectResult> results;
        for (const auto& id : ids) results.push_back(inspectContainer(reference.runner(), id));
        return results;
    }

    static void expectSame(const std::vector<InspectResult>& actual, const std::vector<InspectResult>& expected) {
        // A failed ASSERT returns from this helper only, which keeps the loop within both vectors;
        // the calling test goes on.
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            EXPECT_EQ(actual[i].inspection, expected[i].inspection) << i;
            EXPECT_EQ(actual[i].error, expected[i].error) << i;
        }
    }

    test_support::ScriptedDocker docker;
};

TEST_F(InspectContainersTest, OneRunForAllContainers) {
    std::vector<std::string> ids = {"a1", "b2", "c3", "d4"};
    auto results = inspectContainers(docker.runner(), ids);
    ASSERT_EQ(docker.calls().size(), 1u);
    EXPECT_EQ(docker.calls()[0],
              (std::vector<std::string>{"inspect", "--format", batchInspectionTemplate(), "a1", "b2", "c3", "d4"}));
    expectSame(results, singly(ids));
    EXPECT_EQ(results[1].inspection.Env, std::vector<std::string>{"X=a b"});
    EXPECT_EQ(results[3].inspection.MaximumRetryCount, 3u);
    EXPECT_EQ(results[3].inspection.Tmpfs, (std::vector<TmpfsMount>{{"/run", "size=1m"}}));
    EXPECT_EQ(results[3].inspection.NetworkMode, "container:a1ff");
    EXPECT_EQ(results[3].inspection.ConfigImage, "app@sha256:ab");
}

// The batch has no line for "gone", so only that ID is run again, and the error is the one its own
// run gives. The other two keep their batched results.
TEST_F(InspectContainersTest, AVanishedContainerGetsItsOwnRunAndItsError) {
    std::vector<std::string> ids = {"a1", "gone", "c3"};
    auto results = inspectContainers(docker.runner(), ids);
    EXPECT_EQ(batchedCalls(docker), 1u);
    EXPECT_EQ(singleCalls(docker), std::vector<std::string>{"gone"});
    EXPECT_EQ(results[1].error, "exit status 1");
    expectSame(results, singly(ids));
}

// docker exits 1 and podman 125 when an ID of the batch is gone; whatever
// the status, the lines printed are used and only the others run alone.
TEST_F(InspectContainersTest, APartialBatchIsUsedWhateverItsExitStatus) {
    const std::vector<std::string> ids = {"a1", "b2", "c3"};
    for (int status : {1, 2, 125, 255}) {
        SCOPED_TRACE(status);
        docker.forgetCalls();
        test_support::DockerReply partial{"a10000 [\"A=1\"] {} [] {} always\nc30000 null null null null \n", status};
        docker.script.exactReplies = {{{"inspect", "--format", batchInspectionTemplate(), "a1", "b2", "c3"}, partial}};
        auto results = inspectContainers(docker.runner(), ids);
        EXPECT_EQ(batchedCalls(docker), 1u);
        EXPECT_EQ(singleCalls(docker), std::vector<std::string>{"b2"});
        EXPECT_EQ(results[0].inspection.Env, std::vector<std::string>{"A=1"});
        EXPECT_EQ(results[0].error, std::nullopt);
        expectSame({results[1], results[2]}, singly({"b2", "c3"}));
    }
    docker.script.exactReplies.clear();
}

TEST_F(InspectContainersTest, AVanishedContainerOnPodmanGetsItsOwnRunAndItsError) {
    docker.script.playsPodman = true;
    std::vector<std::string> ids = {"a1", "gone", "c3"};
    auto results = inspectContainers(docker.runner(), ids);
    EXPECT_EQ(batchedCalls(docker), 1u);
    EXPECT_EQ(singleCalls(docker), std::vector<std::string>{"gone"});
    EXPECT_EQ(results[1].error, "exit status 125");
    expectSame(results, singly(ids));
}

// A batch killed midway may have cut its last line short; nothing of it is
// trusted.
TEST_F(InspectContainersTest, AKilledBatchSendsEveryContainerToItsSingleRun) {
    test_support::DockerReply killed{"a10000 [\"A=1\"] {} [] {} always\nb20000 [\"X=", 0, 9};
    docker.script.exactReplies = {{{"inspect", "--format", batchInspectionTemplate(), "a1", "b2"}, killed}};
    auto results = inspectContainers(docker.runner(), {"a1", "b2"});
    EXPECT_EQ(singleCalls(docker), (std::vector<std::string>{"a1", "b2"}));
    docker.script.exactReplies.clear();
    expectSame(results, singly({"a1", "b2"}));
}

TEST_F(InspectContainersTest, FallsBackToSingleRunsWhenTheBatchIsNotUnderstood) {
    std::vector<std::string> ids = {"a1", "b2", "gone"};
    for (bool podman : {false, true}) {
        for (bool ignoresTemplate : {true, false}) {
            SCOPED_TRACE(std::string(podman ? "podman" : "docker") +
                         (ignoresTemplate ? ", template ignored" : ", batches refused"));
            docker.forgetCalls();
            docker.script.playsPodman = podman;
            docker.script.inspectIgnoresIdPrefix = ignoresTemplate;
            docker.script.inspectRefusesBatches = !ignoresTemplate;
            auto results = inspectContainers(docker.runner(), ids);
            EXPECT_EQ(batchedCalls(docker), 1u);
            EXPECT_EQ(singleCalls(docker), ids);
            expectSame(results, singly(ids));
        }
    }
}

TEST_F(InspectContainersTest, ABatchThatCannotStartFallsBackToSingleRuns) {
    test_support::DockerReply notStarted;
    notStarted.startError = "fork/exec /usr/bin/docker: argument list too long";
    // The reply is tied to this exact argument list, so the single runs that follow do not get it.
    docker.script.exactReplies.push_back({{"inspect", "--format", batchInspectionTemplate(), "a1", "b2"}, notStarted});
    auto results = inspectContainers(docker.runner(), {"a1", "b2"});
    // One batch that did not start, then one run each for a1 and b2.
    ASSERT_EQ(docker.calls().size(), 3u);
    expectSame(results, singly({"a1", "b2"}));
}

// docker's listing is outside input, and an ID in it may hold a NUL byte.
// The real runner refuses such an argument before starting anything; in a
// batch it would cost every other container its batched run, and a runner
// that passed it on would cut it to a prefix of another container's ID.
TEST_F(InspectContainersTest, AnIdHoldingANulByteIsLeftOutOfTheBatchAndFailsAlone) {
    // The length is given because a std::string built from the bare literal would stop at the NUL
    // and hold just "c", which is also how c3 begins.
    const std::string cut("c\0evil", 6);
    const std::string bare("\0", 1);
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::string> batched;  // empty: no batch run
        std::vector<std::string> single;
    };
    // In the second case only a1 is left for a batch, and one ID alone is not batched, so both IDs
    // get single runs.
    const Case cases[] = {
        {"among others", {"a1", cut, "b2", "c3"}, {"a1", "b2", "c3"}, {cut}},
        {"with one other", {"a1", cut}, {}, {"a1", cut}},
        {"two of them", {bare, "a1", cut, "b2"}, {"a1", "b2"}, {bare, cut}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> calls;
        auto refusing = [&](const std::vector<std::string>& args) -> RunResult {
            // Recorded before the refusal, so that a refused single run is still counted.
            calls.push_back(args);
            if (auto refusal = platform::findUnpassableArgument("/usr/bin/docker", args)) return {"", refusal};
            return docker.runner()(args);
        };
        auto results = inspectContainers(refusing, c.ids);

        std::vector<std::string> batched;
        std::vector<std::string> single;
        for (const auto& call : calls) {
            if (call.at(2) == batchInspectionTemplate()) {
                // Has to come before the assignment below, which would overwrite the IDs of an
                // earlier batch.
                EXPECT_TRUE(batched.empty()) << "more than one batch";
                batched.assign(call.begin() + 3, call.end());
            } else {
                single.push_back(call.at(3));
            }
        }
        EXPECT_EQ(batched, c.batched);
        EXPECT_EQ(single, c.single);

        ASSERT_EQ(results.size(), c.ids.size());
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            // singly does not go through the refusing runner, so it can serve as reference only
            // for IDs that may be passed; for the others the refusal itself is the expected
            // result.
            if (platform::canPassAsArgument(c.ids[i])) {
                expectSame({results[i]}, singly({c.ids[i]}));
            } else {
                EXPECT_EQ(results[i].error, "fork/exec /usr/bin/docker: argument holds a NUL byte") << i;
                EXPECT_EQ(results[i].inspection, Inspection{}) << i;
            }
        }
    }
}

TEST_F(InspectContainersTest, AnUnreadableValueAtTheLineEndIsReportedAsItsSingleRunReportsIt) {
    // The single run's output ends in docker's line feed, which an unclosed
    // string runs into; the batched line must be read the same way.
    giveContainer("d4", "[] {} [] \"x \n");
    std::vector<std::string> ids = {"a1", "d4"};
    auto results = inspectContainers(docker.runner(), ids);
    // The line was matched to d4, so there is no second run: the error comes from reading the
    // value, not from a missing line.
    EXPECT_TRUE(singleCalls(docker).empty());
    ASSERT_TRUE(results[1].error.has_value());
    expectSame(results, singly(ids));
}

// With a single ID there is no line to assign, so the template without the ID prefix is used.
TEST_F(InspectContainersTest, OneContainerUsesTheSingleRun) {
    inspectContainers(docker.runner(), {"a1"});
    ASSERT_EQ(docker.calls().size(), 1u);
    EXPECT_EQ(docker.calls()[0], (std::vector<std::string>{"inspect", "--format", inspectionTemplate, "a1"}));
}

TEST_F(InspectContainersTest, SplitsIdsAcrossRunsThatFitTheBudget) {
    std::vector<std::string> ids;
    for (int i = 0; i < 30; ++i) {
        std::string id = "id" + std::to_string(i);
        giveContainer(id, "[] {} [] {} always\n");
        ids.push_back(id);
    }
    // Counts each argument with one blank after it, as the loop over the calls does; the final 1
    // is the blank after the template.
    std::size_t fixed = std::string("inspect --format ").size() + batchInspectionTemplate().size() + 1;
    // The IDs take 140 characters with their blanks, ten of 4 and twenty of 5, so 40 per run needs
    // at least four runs. When runs are filled up, 40 also ends the first one at id9. That
    // matters: id1 is a prefix of id100000, the full ID of id10, and both in one run would make
    // its output ambiguous.
    auto results = inspectContainers(docker.runner(), ids, fixed + 40);

    EXPECT_GT(docker.calls().size(), 3u);
    std::vector<std::string> inspected;
    for (const auto& call : docker.calls()) {
        std::size_t length = 0;
        for (const auto& arg : call) length += arg.size() + 1;
        EXPECT_LE(length, fixed + 40);
        inspected.insert(inspected.end(), call.begin() + 3, call.end());
    }
    // Joined in call order, the runs must give back the list, with no ID skipped, repeated or
    // moved.
    EXPECT_EQ(inspected, ids);
    EXPECT_TRUE(singleCalls(docker).empty());
    expectSame(results, singly(ids));
}

}  // namespace
}  // namespace docker
