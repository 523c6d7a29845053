/*
 * Checks that a NUL byte in the program path or in an argument gives an error and that other bytes
 * pass, without starting a process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

namespace platform {
namespace {

using namespace std::string_literals;

TEST(FindUnpassableArgument, RefusesANulByteAnywhere) {
    struct Case {
        const char* name;
        std::string path;
        std::vector<std::string> args;
        std::optional<std::string> error;
    };
    const std::string docker = "/usr/bin/docker";
    // The s suffix builds each string from the literal's full length; a plain literal would end at
    // its first NUL and hide the byte under test. The expected text for the path needs it too,
    // because the message repeats the path with its NUL inside. An empty argument is allowed.
    const Case cases[] = {
        {"ordinary arguments", docker, {"inspect", "--format", "{{.ID}}", "", "c1"}, std::nullopt},
        {"no arguments", docker, {}, std::nullopt},
        {"other control bytes pass", docker, {"a\x01\x7f\n\r\t"}, std::nullopt},
        {"a listed ID with a NUL byte", docker, {"inspect", "c\0evil"s}, "fork/exec /usr/bin/docker: argument holds a NUL byte"},
        {"a lone NUL byte among others", docker, {"a1", "\0"s, "b2"}, "fork/exec /usr/bin/docker: argument holds a NUL byte"},
        {"a NUL byte at an argument's end", docker, {"c1\0"s}, "fork/exec /usr/bin/docker: argument holds a NUL byte"},
        {"the path", "/usr/bin/dock\0er"s, {"ps"}, "fork/exec /usr/bin/dock\0er: program path holds a NUL byte"s},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(findUnpassableArgument(testCase.path, testCase.args), testCase.error) << testCase.name;
    }
}

}  // namespace
}  // namespace platform
