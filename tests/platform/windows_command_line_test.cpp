/*
 * Checks the quoting of single arguments and of whole command lines in two ways: against the exact
 * text, and by splitting the text again with a small model of the C runtime's parser. The split
 * shows that a form means the right thing, the exact text that nothing is quoted without need. The
 * program name is compared as text only, since it is read by other rules than the arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows_command_line.h"

namespace {

using platform::buildWindowsCommandLine;
using platform::quoteWindowsArgument;

// The C runtime's documented splitting of a command line (after the program
// name): blanks and tabs separate arguments outside quotes; 2n backslashes
// before a quote give n backslashes and the quote opens or closes; 2n+1 give
// n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> splitLikeTheRuntime(const std::string& line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Tested after the blanks are skipped, so trailing blanks add no argument. A pair of
        // quotes does start one, which ends up empty and is still pushed.
        if (i == line.size()) return arguments;
        std::string argument;
        bool quoted = false;
        while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
            // The run is counted before anything is appended, because its meaning depends on
            // whether a quote follows it.
            size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                // Three backslashes and a quote give 3 / 2 = 1 backslash, and the odd one left
                // over makes the quote literal.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    // Inside quotes, a doubled quote stands for one literal quote and the quoted
                    // part goes on. Both are stepped over, one here and one below.
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                // Checked again because the backslashes may have led to the end of the line or to
                // a blank that ends the argument.
                if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
                    argument += line[i];
                    ++i;
                }
            }
        }
        arguments.push_back(argument);
    }
}

struct QuotedForm {
    std::string argument;
    std::string quoted;
};

class WindowsArgumentQuoting : public testing::TestWithParam<QuotedForm> {};

TEST_P(WindowsArgumentQuoting, ExactForm) {
    EXPECT_EQ(quoteWindowsArgument(GetParam().argument), GetParam().quoted);
}

TEST_P(WindowsArgumentQuoting, SplitsBackToTheArgument) {
    std::vector<std::string> split = splitLikeTheRuntime(quoteWindowsArgument(GetParam().argument));
    // Comparing the whole list also catches an argument that splits in two or, like an unquoted
    // empty one, vanishes.
    EXPECT_EQ(split, std::vector<std::string>{GetParam().argument});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, WindowsArgumentQuoting,
    testing::Values(
        QuotedForm{"ps", "ps"},
        QuotedForm{"", "\"\""},
        QuotedForm{"two words", "\"two words\""},
        QuotedForm{"tab\there", "\"tab\there\""},
        QuotedForm{"C:\\dir\\file", "C:\\dir\\file"},
        QuotedForm{"dir\\", "dir\\"},
        QuotedForm{"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
        QuotedForm{"a\"b", "a\\\"b"},
        QuotedForm{"a\\\"b", "a\\\\\\\"b"},
        QuotedForm{"say \"hi\"", "\"say \\\"hi\\\"\""},
        QuotedForm{"x \\\\", "\"x \\\\\\\\\""},
        QuotedForm{"\\\\server\\share", "\\\\server\\share"},
        QuotedForm{"h\xc3\xa9llo", "h\xc3\xa9llo"}));

TEST(WindowsCommandLine, QueriesSplitBackUnchanged) {
    const std::vector<std::string> arguments{
        "ps", "--format",
        "{{.ID}} {{.Names}} {{.Image}} {{.Label \"com.docker.compose.project\"}} "
        "{{.Label \"com.docker.stack.namespace\"}}",
        "", "end\\"};
    const std::string line = buildWindowsCommandLine("C:\\Program Files\\Docker\\docker.exe", arguments);
    // The program name is read up to its closing quote, without escapes.
    const std::string program = "\"C:\\Program Files\\Docker\\docker.exe\"";
    // Stops the test on a mismatch, as the rest of the line can only be split if the program
    // stands in front of it.
    ASSERT_EQ(line.substr(0, program.size() + 1), program + " ");
    EXPECT_EQ(splitLikeTheRuntime(line.substr(program.size())), arguments);
}

TEST(WindowsCommandLine, ProgramWithoutBlanksStandsBare) {
    EXPECT_EQ(buildWindowsCommandLine("C:\\bin\\docker.exe", {"ps"}), "C:\\bin\\docker.exe ps");
}

}  // namespace
