/*
 * Starts real children through runProcess and checks what comes back: output, exit status and
 * error text. Most tests hand a small script to runShell, and TemporaryFile provides files that
 * must not start or that would prove a child ran. Further tests look at what the child inherits,
 * such as descriptors and signal settings, and at the naming of signals and the search on the real
 * PATH.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/lookup.h"
#include "platform/process.h"
#include "platform/signal_names.h"

namespace platform {
namespace {

// /bin/sh stands in for docker here: it lets one test binary play every
// kind of child.
RunResult runShell(const std::string& script, std::vector<std::string> extraArgs = {}) {
    // After -c and the script, the shell takes the next word as $0. The "sh" fills that place, so
    // extraArgs start at $1 and "$@" holds exactly them.
    std::vector<std::string> args{"-c", script, "sh"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return runProcess("/bin/sh", args);
}

// Owns a file with a unique name for the length of a test and removes it at the end of the scope.
class TemporaryFile {
public:
    TemporaryFile(const std::string& content, mode_t mode) {
        char pattern[] = "/tmp/stackshot-process-test-XXXXXX";
        int descriptor = ::mkstemp(pattern);
        // mkstemp writes the chosen name into `pattern`, so the copy has to come after the call.
        path = pattern;
        ::close(descriptor);
        // The temporary stream closes at the end of this statement. Linux refuses to execute a
        // file that is still open for writing, which would hide the error a test expects.
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
    }
    // The result is ignored, so a file that the test has already removed does no harm.
    ~TemporaryFile() { std::remove(path.c_str()); }
    std::string path;
};

TEST(RunProcess, ReturnsTheWholeOutputOnSuccess) {
    RunResult result = runShell("printf 'one\\ntwo'");
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.output, "one\ntwo");
}

TEST(RunProcess, PassesEachArgumentIntact) {
    RunResult result = runShell("printf '%s|' \"$@\"", {"a b", "q\"uote", "", "$HOME", "*"});
    // The shell's printf repeats its format for each argument, so every argument ends in a bar and
    // the empty one shows as two bars in a row.
    EXPECT_EQ(result.output, "a b|q\"uote||$HOME|*|");
}

TEST(RunProcess, ReadsOutputLargerThanThePipeBuffer) {
    // A pipe holds far less than this, so the child blocks unless its output is read while it
    // runs; waiting for its end first would hang.
    RunResult result = runShell("yes 0123456789abcdef | head -c 3000000");
    ASSERT_EQ(result.error, std::nullopt);
    std::string expected;
    while (expected.size() < 3000000) expected += "0123456789abcdef\n";
    // Lines are 17 bytes long, so the loop stops at 3000007 bytes and the last 7 are cut off, as
    // head does.
    expected.resize(3000000);
    // Compares inside EXPECT_TRUE so that a failure prints a size and not megabytes of text.
    EXPECT_TRUE(result.output == expected) << "got " << result.output.size() << " bytes";
}

TEST(RunProcess, ReportsANonZeroExitWithWhatWasPrinted) {
    RunResult result = runShell("echo partial; exit 3");
    EXPECT_EQ(result.error, "exit status 3");
    EXPECT_EQ(result.exitStatus, 3u);
    EXPECT_EQ(result.output, "partial\n");
}

TEST(RunProcess, ReportsTheSignalThatEndedTheChild) {
    const std::pair<const char*, const char*> cases[] = {
        {"KILL", "signal: killed"},   {"SEGV", "signal: segmentation fault"}, {"ABRT", "signal: aborted"},
        {"TERM", "signal: terminated"}, {"HUP", "signal: hangup"},           {"INT", "signal: interrupt"},
    };
    for (const auto& [signalName, expected] : cases) {
        // $$ is the shell's own process ID, so the shell ends itself by the signal. What it
        // printed before is dropped, unlike after a non-zero exit.
        RunResult result = runShell(std::string("echo before; kill -") + signalName + " $$");
        EXPECT_EQ(result.error, expected) << signalName;
        EXPECT_EQ(result.output, "") << signalName;
        EXPECT_EQ(result.exitStatus, std::nullopt) << signalName;
    }
}

TEST(RunProcess, GivesTheChildAnEmptyStdinAndDiscardsItsStderr) {
    // With an empty stdin cat ends at once; an inherited terminal would keep it waiting. The -ef
    // test is true when both names lead to the same file.
    RunResult result = runShell(
        "cat; echo out; echo err >&2; "
        "[ /dev/fd/0 -ef /dev/null ] && echo stdin-null; [ /dev/fd/2 -ef /dev/null ] && echo stderr-null");
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.output, "out\nstdin-null\nstderr-null\n");
}

TEST(RunProcess, ReportsAFailedStartWithThePathAndReason) {
    TemporaryFile notExecutable("#!/bin/sh\necho hi\n", 0644);
    // Executable by its mode, but its first bytes are neither a script line nor a program format,
    // so the start fails later than for the file above.
    TemporaryFile notAProgram(std::string("\x01\x02\x03garbage\n"), 0755);
    const std::pair<std::string, std::string> cases[] = {
        {notExecutable.path, "permission denied"},
        {notAProgram.path, "exec format error"},
        {"/nonexistent/docker", "no such file or directory"},
    };
    for (const auto& [path, reason] : cases) {
        RunResult result = runProcess(path, {"ps"});
        EXPECT_EQ(result.error, "fork/exec " + path + ": " + reason);
        EXPECT_EQ(result.output, "");
    }
}

// posix_spawn would take each argument only up to its NUL byte, so the child
// would run, and on another argument than the one given.
TEST(RunProcess, RefusesAnArgumentHoldingANulByteAndStartsNothing) {
    // Created only to obtain a unique name and removed at once, so the file can exist later only
    // if the script ran.
    TemporaryFile marker("", 0644);
    std::remove(marker.path.c_str());
    const std::string script = "echo ran > '" + marker.path + "'";
    // The lengths are given because a string built from a plain literal would stop at the NUL.
    for (const std::vector<std::string>& extra : {std::vector<std::string>{std::string("c\0evil", 6)},
                                                  std::vector<std::string>{"a1", std::string("\0", 1), "b2"}}) {
        RunResult result = runShell(script, extra);
        EXPECT_EQ(result.error, "fork/exec /bin/sh: argument holds a NUL byte");
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.exitStatus, std::nullopt);
    }
    EXPECT_NE(::access(marker.path.c_str(), F_OK), 0) << "the child ran";
}

#ifdef __linux__
// A copy of either pipe end left in the child would keep the pipe open after
// the child's stdout closes; /proc shows every descriptor and its pipe.
TEST(RunProcess, LeavesTheChildNoOtherHandleOnItsOutputPipe) {
    // $$ stays the outer shell even inside $(...), so the loop inspects that shell's descriptors
    // and not those of readlink. A count of 1 is stdout alone.
    RunResult result = runShell(
        "own=$(readlink /proc/$$/fd/1); count=0; "
        "for fd in /proc/$$/fd/*; do [ \"$(readlink \"$fd\")\" = \"$own\" ] && count=$((count+1)); done; "
        "echo $count");
    ASSERT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.output, "1\n");
}

TEST(RunProcess, StartsTheChildWithSigpipeDefaultAndNothingBlocked) {
    struct sigaction ignore {};
    // An ignored signal stays ignored across exec, unlike one with a handler, so the child would
    // inherit this setting unless it is reset at the start.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blockPipe;
    sigemptyset(&blockPipe);
    sigaddset(&blockPipe, SIGUSR1);
    sigset_t previousMask;
    ::sigprocmask(SIG_BLOCK, &blockPipe, &previousMask);

    // sed reads its own status, which it inherits from the shell. The kernel lists SigBlk before
    // SigIgn, and the sscanf below relies on that order.
    RunResult result = runShell("sed -n 's/^\\(SigIgn\\|SigBlk\\):\\t//p' /proc/self/status");

    ::sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previous, nullptr);

    // The checks wait until the mask and handler are restored, since a failed ASSERT leaves the
    // function and would pass the changes on to later tests.
    ASSERT_EQ(result.error, std::nullopt);
    unsigned long long blocked = 0;
    unsigned long long ignored = 0;
    ASSERT_EQ(std::sscanf(result.output.c_str(), "%llx %llx", &blocked, &ignored), 2) << result.output;
    EXPECT_EQ(blocked, 0u);
    // Signal n is bit n-1 of the mask; SIGPIPE is 13 on common Linux systems, so bit 12 is tested.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}
#endif

TEST(DescribeTerminatingSignal, NamesUnknownSignalsByNumber) {
    EXPECT_EQ(describeTerminatingSignal(SIGPIPE), "signal: broken pipe");
    EXPECT_EQ(describeTerminatingSignal(0), "signal: signal 0");
#ifdef SIGRTMIN
    // The expected number is computed because the C library may settle SIGRTMIN at run time.
    EXPECT_EQ(describeTerminatingSignal(SIGRTMIN + 1), "signal: signal " + std::to_string(SIGRTMIN + 1));
#endif
}

TEST(FindExecutable, FindsAProgramOnTheRealPath) {
    LookupResult result = findExecutable("sh");
    ASSERT_EQ(result.error, std::nullopt);
    // The result must be an absolute path, but its folder is left open because it differs between
    // systems.
    EXPECT_EQ(result.path.front(), '/');
    EXPECT_EQ(result.path.substr(result.path.size() - 3), "/sh");
}

}  // namespace
}  // namespace platform
