#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_batch_file.h"

namespace platform {
namespace {

TEST(WindowsBatchFile, RecognisedByExtensionInAnyCase) {
    for (const char* path : {"C:\\bin\\docker.bat", "C:\\bin\\DOCKER.CMD", "x.Bat"}) EXPECT_TRUE(isBatchFile(path)) << path;
    // Only the last extension counts: a folder called bat, a .bat before .exe and a bare name
    // without a dot are all refused.
    for (const char* path : {"C:\\bin\\docker.exe", "C:\\bat\\docker", "docker.bat.exe", "bat"})
        EXPECT_FALSE(isBatchFile(path)) << path;
}

// PATHEXT entries such as ".BAT " or ".BAT." find docker.bat under a name the
// system opens as docker.bat; the interpreter's rules must apply to it.
TEST(WindowsBatchFile, RecognisedByTheNameTheSystemOpens) {
    // Windows drops trailing dots and blanks from a name, and ::$DATA names the file's own main
    // stream, so "docker.bat.::$DATA" opens docker.bat. A named stream such as docker.bat:stream
    // holds other content and does not count. A blank inside the extension is not trimmed.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\bin\\docker.bat.", true},
        {"C:\\bin\\docker.BAT ", true},
        {"C:\\bin\\docker.cmd. .. ", true},
        {"C:\\bin\\docker.bat::$DATA", true},
        {"C:\\bin\\docker.bat::$data.", true},
        {"C:\\bin\\docker.bat.::$DATA", true},
        {"\\\\?\\C:\\bin\\docker.bat.", true},
        {"C:\\bin\\docker.exe.", false},
        {"C:\\bin\\docker.exe ", false},
        {"C:\\bin\\docker.bat:stream", false},
        {"C:\\bin\\docker.bat.x", false},
        {"C:\\bin\\docker.ba t", false},
        {"...", false},
        {"", false},
    };
    for (const auto& [path, batch] : cases) EXPECT_EQ(isBatchFile(path), batch) << path;
}

TEST(WindowsBatchFile, TextTheInterpreterWouldReadIsFound) {
    struct Case {
        std::string path;
        std::vector<std::string> args;
        // The whole expected message, or nullopt when the text may be passed on.
        std::optional<std::string> unsafe;
    };
    const std::string plain = "C:\\bin\\docker.bat";
    const std::string argument = "argument not safe for a batch file: ";
    const std::string path = "batch file path not safe for cmd.exe: holds ";
    // A quote alone is accepted in an argument, as the first case shows; the & after it is what
    // makes x" & echo ran fail. One % in the path is enough to refuse it, and "% and !" keeps that
    // order even where the path holds ! first. With several bad arguments the first is reported,
    // so !x! hides %y%.
    const Case cases[] = {
        {plain, {"ps", "--format", "{{.ID}} {{.Label \"x\"}}", "a b", ""}, std::nullopt},
        // Inside the quotes around the path, separators and parentheses are literal.
        {"C:\\tools & more (x86)^\\docker.bat", {"ps"}, std::nullopt},
        {"C:\\t\\a%OS%b\\docker.bat", {"ps"}, path + "%"},
        {"C:\\t\\a!x!b\\docker.bat", {"ps"}, path + "!"},
        {"C:\\t\\100%\\docker.bat", {}, path + "%"},
        {"C:\\t\\!%\\docker.bat", {}, path + "% and !"},
        // The path is named first: it is what the user has to change.
        {"C:\\t\\a%OS%b\\docker.bat", {"%PATH%"}, path + "%"},
        {plain, {"inspect", "%PATH%"}, argument + "%PATH%"},
        {plain, {"inspect", "x\" & echo ran"}, argument + "x\" & echo ran"},
        {plain, {"a|b"}, argument + "a|b"},
        {plain, {"^"}, argument + "^"},
        {plain, {"<in"}, argument + "<in"},
        {plain, {"out>"}, argument + "out>"},
        {plain, {"a\nb"}, argument + "a\nb"},
        {plain, {"a\rb"}, argument + "a\rb"},
        {plain, {"ok", "!x!", "%y%"}, argument + "!x!"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(findUnsafeBatchText(testCase.path, testCase.args), testCase.unsafe) << testCase.path;
    }
}

// Follows the Windows convention for sized strings: on success the length leaves out the
// terminator, on a short buffer the needed size includes it. C:\Windows\system32 has 19
// characters, so a capacity of 19 is answered with 20, and a capacity of 20 with 19.
SizedStringQuery systemDirectoryOf(std::wstring directory, unsigned long errorCode = 0) {
    return [directory, errorCode](wchar_t* buffer, unsigned long capacity) -> SizedStringCall {
        if (errorCode != 0) return {0, errorCode};
        if (capacity <= directory.size()) return {static_cast<unsigned long>(directory.size() + 1), 0};
        directory.copy(buffer, directory.size());
        buffer[directory.size()] = L'\0';
        return {static_cast<unsigned long>(directory.size()), 0};
    };
}

TEST(WindowsBatchFile, InterpreterComesFromTheSystemFolder) {
    SizedStringResult found = findCommandInterpreter(systemDirectoryOf(L"C:\\Windows\\system32"));
    EXPECT_EQ(found.errorCode, std::nullopt);
    EXPECT_EQ(found.value, L"C:\\Windows\\system32\\cmd.exe");

    // 404 characters, well past MAX_PATH (260), so a fixed buffer of that size would fail here.
    // The folder already ends in a backslash, and no second one may be added.
    const std::wstring deep = L"D:\\" + std::wstring(400, L'w') + L"\\";
    EXPECT_EQ(findCommandInterpreter(systemDirectoryOf(deep)).value, deep + L"cmd.exe");
}

// A bare cmd.exe would be looked for in the current directory first.
TEST(WindowsBatchFile, InterpreterIsNeverTheBareName) {
    constexpr unsigned long kAccessDenied = 5;
    SizedStringResult failed = findCommandInterpreter(systemDirectoryOf(L"C:\\Windows\\system32", kAccessDenied));
    EXPECT_EQ(failed.errorCode, kAccessDenied);
    EXPECT_EQ(failed.value, L"");

    // The query itself succeeds with length 0, so there is no system error to hand on. The result
    // must carry an error all the same; which code is left open.
    SizedStringResult empty = findCommandInterpreter(systemDirectoryOf(L""));
    EXPECT_TRUE(empty.errorCode);
    EXPECT_EQ(empty.value, L"");
}

}  // namespace
}  // namespace platform
