#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_batch_file.h"

namespace platform {
namespace {

TEST(WindowsBatchFile, RecognisedByExtensionInAnyCase) {
    for (const char* path : {"C:\\bin\\docker.bat", "C:\\bin\\DOCKER.CMD", "x.Bat"}) EXPECT_TRUE(isBatchFile(path)) << path;
    for (const char* path : {"C:\\bin\\docker.exe", "C:\\bat\\docker", "docker.bat.exe", "bat"})
        EXPECT_FALSE(isBatchFile(path)) << path;
}

TEST(WindowsBatchFile, TextTheInterpreterWouldReadIsFound) {
    struct Case {
        std::string path;
        std::vector<std::string> args;
        std::optional<std::string> unsafe;
    };
    const std::string plain = "C:\\bin\\docker.bat";
    const Case cases[] = {
        {plain, {"ps", "--format", "{{.ID}} {{.Label \"x\"}}", "a b", ""}, std::nullopt},
        // Inside the quotes around the path, separators and parentheses are literal.
        {"C:\\tools & more (x86)^\\docker.bat", {"ps"}, std::nullopt},
        {"C:\\t\\a%OS%b\\docker.bat", {"ps"}, "C:\\t\\a%OS%b\\docker.bat"},
        {"C:\\t\\a!x!b\\docker.bat", {"ps"}, "C:\\t\\a!x!b\\docker.bat"},
        {"C:\\t\\100%\\docker.bat", {}, "C:\\t\\100%\\docker.bat"},
        {plain, {"inspect", "%PATH%"}, "%PATH%"},
        {plain, {"inspect", "x\" & echo ran"}, "x\" & echo ran"},
        {plain, {"a|b"}, "a|b"},
        {plain, {"^"}, "^"},
        {plain, {"<in"}, "<in"},
        {plain, {"out>"}, "out>"},
        {plain, {"a\nb"}, "a\nb"},
        {plain, {"a\rb"}, "a\rb"},
        {plain, {"ok", "!x!", "%y%"}, "!x!"},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(findUnsafeBatchText(testCase.path, testCase.args), testCase.unsafe) << testCase.path;
    }
}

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

    const std::wstring deep = L"D:\\" + std::wstring(400, L'w') + L"\\";
    EXPECT_EQ(findCommandInterpreter(systemDirectoryOf(deep)).value, deep + L"cmd.exe");
}

// A bare cmd.exe would be looked for in the current directory first.
TEST(WindowsBatchFile, InterpreterIsNeverTheBareName) {
    constexpr unsigned long kAccessDenied = 5;
    SizedStringResult failed = findCommandInterpreter(systemDirectoryOf(L"C:\\Windows\\system32", kAccessDenied));
    EXPECT_EQ(failed.errorCode, kAccessDenied);
    EXPECT_EQ(failed.value, L"");

    SizedStringResult empty = findCommandInterpreter(systemDirectoryOf(L""));
    EXPECT_TRUE(empty.errorCode);
    EXPECT_EQ(empty.value, L"");
}

}  // namespace
}  // namespace platform
