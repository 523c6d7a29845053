#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/process.h"
#include "test_support.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace {

using testing_windows::kInspectionTemplate;
using testing_windows::kListingTemplate;

using testing_windows::builtProgram;
using testing_windows::TemporaryDirectory;


std::string childProgram() { return builtProgram(STACKSHOT_CHILD_PROCESS); }

// The echo report holds two groups, each a count and that many items, every
// piece ended by a NUL byte.
struct EchoReport {
    std::vector<std::string> runtimeSplit;
    std::vector<std::string> shellSplit;
};

bool readGroup(const std::string& report, size_t& position, std::vector<std::string>& group) {
    auto next = [&](std::string& piece) {
        size_t end = report.find('\0', position);
        if (end == std::string::npos) return false;
        piece = report.substr(position, end - position);
        position = end + 1;
        return true;
    };
    std::string count;
    if (!next(count)) return false;
    for (int i = std::stoi(count); i > 0; --i) {
        std::string item;
        if (!next(item)) return false;
        group.push_back(item);
    }
    return true;
}

EchoReport parseEcho(const std::string& report) {
    EchoReport parsed;
    size_t position = 0;
    EXPECT_TRUE(readGroup(report, position, parsed.runtimeSplit)) << report;
    EXPECT_TRUE(readGroup(report, position, parsed.shellSplit)) << report;
    EXPECT_EQ(position, report.size());
    return parsed;
}

std::vector<std::string> withMode(const char* mode, const std::vector<std::string>& args) {
    std::vector<std::string> all{mode};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

struct QuotingCase {
    const char* name;
    std::vector<std::string> args;
};

class ArgumentRoundTrip : public testing::TestWithParam<QuotingCase> {};

// Each vector must reach the child unchanged, however the child splits its
// command line: the C runtime's way and CommandLineToArgvW's.
TEST_P(ArgumentRoundTrip, ChildSeesEveryArgumentUnchanged) {
    const std::vector<std::string>& args = GetParam().args;
    platform::RunResult result = platform::runProcess(childProgram(), withMode("echo", args));
    ASSERT_FALSE(result.error) << *result.error;
    EchoReport report = parseEcho(result.output);
    EXPECT_EQ(report.runtimeSplit, args);
    EXPECT_EQ(report.shellSplit, args);
}

INSTANTIATE_TEST_SUITE_P(
    Quoting, ArgumentRoundTrip,
    testing::Values(
        QuotingCase{"plain", {"ps", "--format", "x"}},
        QuotingCase{"blank", {"two words"}},
        QuotingCase{"tab", {"tab\there"}},
        QuotingCase{"empty", {""}},
        QuotingCase{"emptyAmongOthers", {"", "x", "", ""}},
        QuotingCase{"quotesWithBlanks", {"say \"hi\" now", "\"wrapped in quotes\""}},
        QuotingCase{"quotesWithoutBlanks", {"a\"b", "\"", "\"\""}},
        QuotingCase{"backslashesAlone", {"C:\\dir\\file", "\\\\server\\share"}},
        QuotingCase{"backslashesBeforeQuote", {"a\\\"b", "a\\\\\"b c", "\\\\\\\""}},
        QuotingCase{"trailingBackslashQuoted", {"C:\\Program Files\\", "x \\\\"}},
        QuotingCase{"trailingBackslashUnquoted", {"dir\\", "dir\\\\"}},
        QuotingCase{"nonAscii", {"h\xc3\xa9llo w\xc3\xb6rld", "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x90\xb3"}},
        QuotingCase{"listingQuery", {"ps", "--format", kListingTemplate}},
        QuotingCase{"inspectionQuery", {"inspect", "--format", kInspectionTemplate, "c1"}}),
    [](const testing::TestParamInfo<QuotingCase>& info) { return std::string(info.param.name); });

TEST(ArgumentRoundTrip, TemplatesKeepTheirLength) {
    EXPECT_EQ(kListingTemplate.size(), 109u);
    EXPECT_EQ(kInspectionTemplate.size(), 326u);
}

TEST(ArgumentRoundTrip, ProgramPathWithBlanksAndNonAsciiLetters) {
    TemporaryDirectory directory;
    const std::string folder = directory.file("dir with blanks \xc3\xbc");
    ASSERT_TRUE(std::filesystem::create_directory(testing_windows::fsPath(folder)));
    const std::string program = folder + "\\\xc3\xa9" "cho.exe";
    std::filesystem::copy_file(testing_windows::fsPath(childProgram()),
                               testing_windows::fsPath(program));

    platform::RunResult result = platform::runProcess(program, {"echo", "a b", "c"});
    ASSERT_FALSE(result.error) << *result.error;
    EchoReport report = parseEcho(result.output);
    EXPECT_EQ(report.runtimeSplit, (std::vector<std::string>{"a b", "c"}));
}

struct ExitCase {
    unsigned long long code;
    const char* expected;
};

class ExitStatus : public testing::TestWithParam<ExitCase> {};

// The output stays with the result for the callers that can use it after a
// failure; the status is kept whole, not cut to 8 bits.
TEST_P(ExitStatus, NonZeroStatusIsTheError) {
    platform::RunResult result =
        platform::runProcess(childProgram(), {"exit", std::to_string(GetParam().code)});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, GetParam().expected);
    EXPECT_EQ(result.exitStatus, GetParam().code);
    EXPECT_EQ(result.output, "output that nobody should see\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, ExitStatus,
                         testing::Values(ExitCase{1, "exit status 1"},
                                         ExitCase{3, "exit status 3"},
                                         ExitCase{65535, "exit status 65535"},
                                         ExitCase{65536, "exit status 0x10000"},
                                         // STATUS_ACCESS_VIOLATION, as a crashed child reports it
                                         ExitCase{0xC0000005, "exit status 0xc0000005"}));

TEST(ExitStatus, ZeroStatusGivesTheOutput) {
    platform::RunResult result = platform::runProcess(childProgram(), {"exit", "0"});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitStatus, 0u);
    EXPECT_EQ(result.output, "output that nobody should see\n");
}

TEST(Streams, OutputLargerThanAnyPipeBufferArrivesWhole) {
    const size_t size = 3 * 1024 * 1024 + 17;
    platform::RunResult result = platform::runProcess(childProgram(), {"flood", std::to_string(size)});
    ASSERT_FALSE(result.error) << *result.error;
    std::string expected;
    for (size_t i = 0; i < size; ++i) expected += static_cast<char>('a' + i % 4096 % 26);
    ASSERT_EQ(result.output.size(), size);
    EXPECT_TRUE(result.output == expected);
}

TEST(Streams, InputIsEmptyAndErrorOutputIsSwallowed) {
    platform::RunResult result = platform::runProcess(childProgram(), {"streams"});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.output, "stdin=0 stderr=ok");
}

// Windows hands a write of zero bytes to the reader as a read of zero bytes;
// the output goes on after it. (Wine's pipes drop such writes, so there the
// read loop's unit tests are the ones that see it.)
TEST(Streams, EmptyWriteIsNotTheEnd) {
    platform::RunResult result = platform::runProcess(childProgram(), {"gap"});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.output, "beforeafter");
}

// A handle this process made inheritable for some other purpose must not
// reach the child: it would hold a file or a pipe end open for as long as
// docker runs.
TEST(Streams, ChildInheritsNoOtherHandle) {
    TemporaryDirectory directory;
    const std::string path = directory.file("held.txt");
    ASSERT_TRUE(testing_windows::writeBytes(path, std::string(12345, 'x')));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE held = CreateFileW(platform::wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const std::string value = std::to_string(reinterpret_cast<uintptr_t>(held));

    platform::RunResult result = platform::runProcess(childProgram(), {"handle", value});
    CloseHandle(held);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.output, "none");
}

TEST(StartFailure, MissingProgramNamesPathAndSystemReason) {
    TemporaryDirectory directory;
    const std::string program = directory.file("docker.exe");
    platform::RunResult result = platform::runProcess(program, {"ps"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "fork/exec " + program + ": " + platform::systemMessage(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(result.exitStatus, std::nullopt);
}

TEST(StartFailure, FileThatIsNoProgram) {
    TemporaryDirectory directory;
    const std::string program = directory.file("docker.exe");
    ASSERT_TRUE(testing_windows::writeBytes(program, "not a program\n"));
    platform::RunResult result = platform::runProcess(program, {"ps"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->rfind("fork/exec " + program + ": ", 0), 0u) << *result.error;
    EXPECT_GT(result.error->size(), ("fork/exec " + program + ": ").size());
    // The reason names the program where the system's text has a placeholder.
    EXPECT_EQ(result.error->find('%'), std::string::npos) << *result.error;
}

// The command line is one NUL-terminated string: the child would see the
// argument cut at its NUL byte and none of the arguments after it.
TEST(StartFailure, ArgumentHoldingANulByteIsRefusedBeforeAnythingStarts) {
    TemporaryDirectory directory;
    const std::string batch = directory.file("docker.bat");
    const std::string marker = directory.file("ran.txt");
    ASSERT_TRUE(testing_windows::writeBytes(batch, "@echo off\r\necho ran > \"" + marker + "\"\r\n"));
    for (const std::string& program : {childProgram(), batch}) {
        platform::RunResult result = platform::runProcess(program, {"echo", std::string("c\0evil", 6), "after"});
        EXPECT_EQ(result.error.value_or("<none>"), "fork/exec " + program + ": argument holds a NUL byte");
        EXPECT_EQ(result.output, "");
    }
    EXPECT_FALSE(std::filesystem::exists(testing_windows::fsPath(marker)));
}

// A batch file named by the lookup (docker.bat through PATHEXT) runs through
// the command interpreter; its arguments and exit status come through.
class BatchFile : public testing::Test {
protected:
    void writeBatch(const std::string& body) {
        ASSERT_TRUE(testing_windows::writeBytes(batch, "@echo off\r\n" + body));
    }
    TemporaryDirectory directory;
    std::string batch = directory.file("docker.bat");
};

TEST_F(BatchFile, ArgumentsReachTheProgramItCalls) {
    writeBatch("\"" + childProgram() + "\" echo %*\r\n");
    const std::vector<std::string> args{"ps", "--format", kListingTemplate, "a b"};
    platform::RunResult result = platform::runProcess(batch, args);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(parseEcho(result.output).runtimeSplit, args);
}

// The interpreter would act on these; nothing of the argument may run.
TEST_F(BatchFile, ArgumentsTheInterpreterWouldReadAreRefused) {
    writeBatch("\"" + childProgram() + "\" echo %*\r\n");
    std::string marker = directory.file("ran.txt");
    for (const std::string& argument : {"x\" & echo ran > \"" + marker, std::string("%PATH%"), std::string("a|b"),
                                        std::string("^"), std::string("!x!"), std::string("a\nb")}) {
        platform::RunResult result = platform::runProcess(batch, {"inspect", argument});
        ASSERT_TRUE(result.error) << argument;
        EXPECT_EQ(*result.error, "fork/exec " + batch + ": argument not safe for a batch file: " + argument);
        EXPECT_EQ(result.output, "");
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(marker)));
}

// cmd would expand a variable in the batch file's own path and could run the
// batch file of another folder; such a path is refused and nothing runs.
TEST_F(BatchFile, PathHoldingAVariableIsRefused) {
    SetEnvironmentVariableW(L"STACKSHOT_DECOY", L"decoy");
    const std::string decoyFolder = directory.file("adecoyb");
    const std::string decoyMarker = directory.file("decoy-ran.txt");
    std::filesystem::create_directories(testing_windows::fsPath(decoyFolder));
    ASSERT_TRUE(testing_windows::writeBytes(decoyFolder + "\\docker.bat",
                                            "@echo off\r\necho ran > \"" + decoyMarker + "\"\r\n"));
    const std::pair<std::string, std::string> folders[] = {{"a%STACKSHOT_DECOY%b", "%"}, {"a!STACKSHOT_DECOY!b", "!"}};
    for (const auto& [folderName, held] : folders) {
        SCOPED_TRACE(folderName);
        const std::string folder = directory.file(folderName);
        const std::string marker = folder + "\\ran.txt";
        std::filesystem::create_directories(testing_windows::fsPath(folder));
        const std::string program = folder + "\\docker.bat";
        ASSERT_TRUE(testing_windows::writeBytes(program, "@echo off\r\necho ran > \"" + marker + "\"\r\n"));

        platform::RunResult result = platform::runProcess(program, {"ps"});
        EXPECT_FALSE(std::filesystem::exists(testing_windows::fsPath(decoyMarker)));
        EXPECT_FALSE(std::filesystem::exists(testing_windows::fsPath(marker)));
        EXPECT_EQ(result.error.value_or("<none>"),
                  "fork/exec " + program + ": batch file path not safe for cmd.exe: holds " + held);
        EXPECT_EQ(result.output, "");
    }
    SetEnvironmentVariableW(L"STACKSHOT_DECOY", nullptr);
}

// Inside the quotes around the path the other characters of cmd are literal.
TEST_F(BatchFile, PathWithSeparatorCharactersRuns) {
    const std::string folder = directory.file("tools & more (x86)^");
    std::filesystem::create_directories(testing_windows::fsPath(folder));
    batch = folder + "\\docker.bat";
    writeBatch("echo listed\r\n");
    platform::RunResult result = platform::runProcess(batch, {"ps"});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.output, "listed\r\n");
}

TEST_F(BatchFile, ExitStatusComesThrough) {
    writeBatch("echo partial\r\nexit /b 4\r\n");
    platform::RunResult result = platform::runProcess(batch, {"ps"});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "exit status 4");
}

TEST_F(BatchFile, UpperCaseExtensionIsABatchFileToo) {
    batch = directory.file("DOCKER.CMD");
    writeBatch("echo listed\r\n");
    platform::RunResult result = platform::runProcess(batch, {"ps"});
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.output, "listed\r\n");
}

}  // namespace
