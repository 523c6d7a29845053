/*
 * Runs collectChild against a scripted child and checks the output, exit status and error it
 * returns, along with the order of its calls. That order is fixed: read until the pipe ends or
 * fails, close it, wait, then ask for the exit code, which is skipped when the wait does not
 * succeed. ScriptedChild starts out as a child that prints nothing and exits with 0, and each test
 * changes just the answers it is about.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/windows_child.h"

namespace platform {
namespace {

constexpr unsigned long kAccessDenied = 5;
constexpr unsigned long kInvalidHandle = 6;
// 258 in decimal, the form in which it appears in the expected message below.
constexpr unsigned long kWaitTimeout = 0x102;

// A scripted child: each read hands out the next answer, bytes included; the
// calls are recorded in order.
class ScriptedChild : public WindowsChild {
public:
    // For a failed read only errorCode is handed on; bytes are ignored. For a successful one
    // errorCode is ignored.
    struct Read {
        bool succeeded;
        std::string bytes;
        unsigned long errorCode = 0;
    };
    // Once the queue is empty, readPipe reports a broken pipe, so a script may leave out the final
    // entry. A single chunk therefore still leads to two reads.
    std::deque<Read> reads;
    ChildWait wait{kWin32WaitObject0, 0};
    ChildExitCode exitCode{true, 0, 0};
    std::vector<std::string> calls;

    PipeRead readPipe(char* buffer, unsigned long capacity) override {
        calls.push_back("read");
        if (reads.empty()) return {false, 0, kWin32BrokenPipe};
        // Copied, because pop_front destroys the entry before its bytes are used.
        Read next = reads.front();
        reads.pop_front();
        if (!next.succeeded) return {false, 0, next.errorCode};
        EXPECT_LE(next.bytes.size(), capacity);
        // No terminator is written; the length returned below is what tells how many bytes of the
        // buffer are valid.
        next.bytes.copy(buffer, next.bytes.size());
        return {true, static_cast<unsigned long>(next.bytes.size()), 0};
    }
    void closeOutput() override { calls.push_back("close"); }
    ChildWait waitForProcess() override {
        calls.push_back("wait");
        return wait;
    }
    ChildExitCode readExitCode() override {
        calls.push_back("exit code");
        return exitCode;
    }
    // The fixed wording lets the tests see which code ended up in a message: kAccessDenied gives
    // "error 5".
    std::string describeError(unsigned long errorCode) const override { return "error " + std::to_string(errorCode); }
};

const std::string kProgram = "C:\\bin\\docker.exe";

TEST(WindowsChild, OnlyABrokenPipeEndsTheOutput) {
    ScriptedChild child;
    // An empty read is a writer's empty write: more output may follow.
    child.reads = {{true, "abc"}, {true, ""}, {true, ""}, {true, "def"}, {false, "", kWin32BrokenPipe}};
    RunResult result = collectChild(kProgram, child);
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.output, "abcdef");
    EXPECT_EQ(result.exitStatus, 0u);
    EXPECT_EQ(child.calls, (std::vector<std::string>{"read", "read", "read", "read", "read", "close", "wait",
                                                     "exit code"}));
}

TEST(WindowsChild, OtherReadFailureIsAnErrorAfterTheChildEnded) {
    ScriptedChild child;
    // The third entry would succeed if it were read, so the two reads in the call list prove that
    // reading stops at the failure.
    child.reads = {{true, "partial"}, {false, "", kAccessDenied}, {true, "never read"}};
    RunResult result = collectChild(kProgram, child);
    EXPECT_EQ(result.error, "reading output of " + kProgram + ": error 5");
    EXPECT_EQ(result.output, "");
    // The child did exit with 0, but its output is incomplete. Without a status, a caller cannot
    // take the run for a success.
    EXPECT_EQ(result.exitStatus, std::nullopt);
    // The pipe is closed first, so a child still writing fails rather than blocks.
    EXPECT_EQ(child.calls, (std::vector<std::string>{"read", "read", "close", "wait", "exit code"}));
}

// The output stays for the callers that use it after a failure, and the
// status explains a read failure better than the read does.
TEST(WindowsChild, NonZeroExitStatusIsTheErrorAndKeepsTheOutput) {
    struct Case {
        const char* description;
        std::deque<ScriptedChild::Read> reads;
        unsigned long code;
        std::string expected;
    };
    // The two codes also pin the number format: 0xC0000005, the access violation status, is shown
    // in hexadecimal, while 3 stays decimal.
    const Case cases[] = {
        {"after a clean end", {{true, "listed\n"}}, 0xC0000005, "exit status 0xc0000005"},
        {"after a read failure", {{true, "partial"}, {false, "", kInvalidHandle}}, 3, "exit status 3"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        ScriptedChild child;
        child.reads = testCase.reads;
        child.exitCode = {true, testCase.code, 0};
        RunResult result = collectChild(kProgram, child);
        EXPECT_EQ(result.error, testCase.expected);
        EXPECT_EQ(result.exitStatus, testCase.code);
        // Only the first entry of each script holds bytes, so it is the whole output. In the
        // second case "partial" is kept, although the same text is dropped when the child exits
        // with 0.
        EXPECT_EQ(result.output, testCase.reads.front().bytes);
    }
}

// The child has started: these failures are about waiting for it, never a
// failure to start it.
TEST(WindowsChild, FailuresAfterTheStartAreWaitErrors) {
    struct Case {
        const char* description;
        ChildWait wait;
        ChildExitCode exitCode;
        std::string expected;
        std::vector<std::string> calls;
    };
    // In the first two cases the exit code would read as a clean 0, but the call lists show it
    // must not be asked for: the child may still be running. An unexpected wait result has no
    // error code to describe, so the result itself is named.
    const Case cases[] = {
        {"wait failed", {kWin32WaitFailed, kInvalidHandle}, {true, 0, 0}, "error 6", {"read", "read", "close", "wait"}},
        {"wait ended without the child", {kWaitTimeout, 0}, {true, 0, 0}, "unexpected wait result 258",
         {"read", "read", "close", "wait"}},
        {"exit code unknown", {kWin32WaitObject0, 0}, {false, 0, kAccessDenied}, "error 5",
         {"read", "read", "close", "wait", "exit code"}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        ScriptedChild child;
        child.reads = {{true, "output"}};
        child.wait = testCase.wait;
        child.exitCode = testCase.exitCode;
        RunResult result = collectChild(kProgram, child);
        EXPECT_EQ(result.error, "waiting for " + kProgram + ": " + testCase.expected);
        // Without a known exit status the output that was read is dropped, even though the pipe
        // ended normally.
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.exitStatus, std::nullopt);
        EXPECT_EQ(child.calls, testCase.calls);
    }
}

}  // namespace
}  // namespace platform
