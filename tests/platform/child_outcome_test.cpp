#include "platform/child_outcome.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

// A child whose reads and end are scripted in the portable terms; an empty
// script of reads ends the output.
class ScriptedChild : public Child {
public:
    std::deque<OutputRead> reads;
    std::deque<std::string> bytes;  // what each Data read hands out, in order
    ChildEnd end{ChildEnd::Outcome::Exited, 0, {}};
    std::vector<std::string> calls;

    OutputRead readOutput(char* buffer, std::size_t capacity) override {
        calls.push_back("read");
        if (reads.empty()) return {OutputRead::Outcome::End, 0, 0};
        OutputRead next = reads.front();
        reads.pop_front();
        if (next.outcome == OutputRead::Outcome::Data) {
            std::string chunk = bytes.front();
            bytes.pop_front();
            EXPECT_LE(chunk.size(), capacity);
            chunk.copy(buffer, chunk.size());
            next.received = chunk.size();
        }
        return next;
    }
    void closeOutput() override { calls.push_back("close"); }
    ChildEnd waitForEnd() override {
        calls.push_back("wait");
        return end;
    }
    std::string describeError(unsigned long errorCode) const override { return "error " + std::to_string(errorCode); }
};

const std::string kProgram = "/usr/bin/docker";
constexpr OutputRead kData{OutputRead::Outcome::Data, 0, 0};

TEST(CollectChild, OutputOfManyReadsComesWholeAndInOrder) {
    ScriptedChild child;
    std::string big(200 * 1024, 'x');
    child.reads = {kData, kData, kData};
    child.bytes = {"a", big.substr(0, 64 * 1024), "z"};
    RunResult result = collectChild(kProgram, child);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.output, "a" + big.substr(0, 64 * 1024) + "z");
    EXPECT_EQ(result.exitStatus, 0u);
    EXPECT_EQ(child.calls, (std::vector<std::string>{"read", "read", "read", "read", "close", "wait"}));
}

// Every way the child can end, after output "partial" and then a clean end
// or a failed read.
TEST(CollectChild, OutcomeOfEachEnd) {
    struct Case {
        const char* description;
        bool readFails;
        ChildEnd end;
        std::optional<std::string> error;
        std::string output;
        std::optional<unsigned long long> exitStatus;
    };
    const Case cases[] = {
        {"clean", false, {ChildEnd::Outcome::Exited, 0, {}}, std::nullopt, "partial", 0},
        {"read failed, exit 0", true, {ChildEnd::Outcome::Exited, 0, {}},
         "reading output of /usr/bin/docker: error 5", "", std::nullopt},
        // The status explains the failure better than the read does, and
        // callers such as a batched inspection still use the output.
        {"exit 1", false, {ChildEnd::Outcome::Exited, 1, {}}, "exit status 1", "partial", 1},
        {"read failed, exit 3", true, {ChildEnd::Outcome::Exited, 3, {}}, "exit status 3", "partial", 3},
        {"signal", false, {ChildEnd::Outcome::Signalled, 0, "signal: killed"}, "signal: killed", "", std::nullopt},
        {"wait failed", true, {ChildEnd::Outcome::WaitFailed, 0, "no child processes"},
         "waiting for /usr/bin/docker: no child processes", "", std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        ScriptedChild child;
        child.reads = {kData};
        child.bytes = {"partial"};
        if (testCase.readFails) child.reads.push_back({OutputRead::Outcome::Failed, 0, 5});
        child.end = testCase.end;
        RunResult result = collectChild(kProgram, child);
        EXPECT_EQ(result.error, testCase.error);
        EXPECT_EQ(result.output, testCase.output);
        EXPECT_EQ(result.exitStatus, testCase.exitStatus);
        // The pipe is closed before the wait, so a child still writing fails
        // rather than blocks.
        EXPECT_EQ(child.calls, (std::vector<std::string>{"read", "read", "close", "wait"}));
    }
}

}  // namespace
}  // namespace platform
