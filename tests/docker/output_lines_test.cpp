/*
 * Checks how splitOutputLines cuts program output into lines, drops line endings and stops at a
 * line longer than maxOutputLineLength. The lines found before the stop are kept beside the error.
 */
#include <gtest/gtest.h>

#include "docker/output_lines.h"

namespace docker {
namespace {

std::vector<std::string> copyLines(const OutputLines& lines) {
    return {lines.lines.begin(), lines.lines.end()};
}

TEST(SplitOutputLines, CutsAfterEachLineFeed) {
    // At most one carriage return goes, and only at the end of a line: `a\r\r\n` leaves `a\r`. A
    // final line feed adds no empty line after it.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"a\n", {"a"}},
        {"a", {"a"}},
        {"a\nb", {"a", "b"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\r\r\n", {"a\r"}},
        {"a\rb\n", {"a\rb"}},
        {"\r\n", {""}},
    };
    for (const auto& [output, expected] : cases) {
        OutputLines lines = splitOutputLines(output);
        EXPECT_EQ(copyLines(lines), expected) << testing::PrintToString(output);
        EXPECT_EQ(lines.error, std::nullopt);
    }
}

TEST(SplitOutputLines, AcceptsLinesUpToTheLimit) {
    const std::string longest(maxOutputLineLength, 'x');
    // The carriage return counts towards the limit, so the last two cases have one x fewer to make
    // room for it.
    const std::string cases[] = {longest + "\n", longest, longest.substr(1) + "\r\n", longest.substr(1) + "\r"};
    for (const std::string& output : cases) {
        const std::string whole = "first\n" + output;
        OutputLines lines = splitOutputLines(whole);
        EXPECT_EQ(lines.error, std::nullopt);
        ASSERT_EQ(lines.lines.size(), 2u);
        EXPECT_EQ(lines.lines[1].find_first_not_of('x'), std::string_view::npos);
    }
}

TEST(SplitOutputLines, StopsAtALongerLineKeepingTheLinesBefore) {
    const std::string tooLong(maxOutputLineLength + 1, 'x');
    // The last two cases have text that would fit without its carriage return, but with it they
    // are one byte too long.
    const std::string cases[] = {tooLong + "\nlast\n", tooLong, std::string(maxOutputLineLength, 'x') + "\r\n",
                                 std::string(maxOutputLineLength, 'x') + "\r"};
    for (const std::string& output : cases) {
        const std::string whole = "first\nsecond\n" + output;
        OutputLines lines = splitOutputLines(whole);
        EXPECT_EQ(copyLines(lines), (std::vector<std::string>{"first", "second"}));
        EXPECT_EQ(lines.error, "token too long");
    }
}

}  // namespace
}  // namespace docker
