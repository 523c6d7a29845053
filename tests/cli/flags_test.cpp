/*
 * Checks how the command line is parsed, how the usage text reads and how text is quoted. Parsing
 * runs from one table: each row holds the arguments and the result they must give, and a single
 * loop goes through the rows, so a new rule needs only a new row. What is compared depends on the
 * outcome a row expects.
 */
#include "cli/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// The options count only in a Run row and the error only in an Error row; a Help row is checked
// for its outcome alone.
struct ParseCase {
    std::vector<std::string> args;
    Outcome outcome;
    std::string stackName;
    std::string outputFile;
    std::string error;
};

// Arguments stand without the program's name. Only the first equals sign splits, so "-s=a=b" gives
// "a=b", and of a repeated flag the last value holds. In {"-s", "-o", "out.yml"} the stack is
// named "-o"; out.yml is then the first non-flag and ends parsing, which leaves the default output
// file. An unknown flag is reported with one dash however it was written, a malformed one as it
// stands.
const ParseCase parseCases[] = {
    {{}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"-s", "web"}, Outcome::Run, "web", "docker-compose.yml", ""},
    {{"--s", "web"}, Outcome::Run, "web", "docker-compose.yml", ""},
    {{"-s=web"}, Outcome::Run, "web", "docker-compose.yml", ""},
    {{"--s=web"}, Outcome::Run, "web", "docker-compose.yml", ""},
    {{"-s=a=b"}, Outcome::Run, "a=b", "docker-compose.yml", ""},
    {{"-s", ""}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"-s="}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"-o", "x.yml", "-o", "y.yml"}, Outcome::Run, "", "y.yml", ""},
    {{"-s", "a", "-s", "b"}, Outcome::Run, "b", "docker-compose.yml", ""},
    // A value is taken whatever it looks like.
    {{"-s", "-o", "out.yml"}, Outcome::Run, "-o", "docker-compose.yml", ""},
    {{"-s", "--"}, Outcome::Run, "--", "docker-compose.yml", ""},
    {{"-o", "", "-s", "web"}, Outcome::Run, "web", "", ""},
    // Parsing ends at the first non-flag; what follows is never read.
    {{"-s", "web", "extra", "-x"}, Outcome::Run, "web", "docker-compose.yml", ""},
    {{"extra", "-s", "web"}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"-", "-s", "web"}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"--", "-s", "web"}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"", "-s", "web"}, Outcome::Run, "", "docker-compose.yml", ""},
    {{"-s", "web", "--", "-x"}, Outcome::Run, "web", "docker-compose.yml", ""},
    // Help in every spelling, wherever it stands among the flags.
    {{"-h"}, Outcome::Help, "", "docker-compose.yml", ""},
    {{"-help"}, Outcome::Help, "", "docker-compose.yml", ""},
    {{"--h"}, Outcome::Help, "", "docker-compose.yml", ""},
    {{"--help"}, Outcome::Help, "", "docker-compose.yml", ""},
    {{"-h=yes"}, Outcome::Help, "", "docker-compose.yml", ""},
    {{"-s", "web", "-h"}, Outcome::Help, "web", "docker-compose.yml", ""},
    // Errors.
    {{"-x"}, Outcome::Error, "", "", "flag provided but not defined: -x"},
    {{"--x=1"}, Outcome::Error, "", "", "flag provided but not defined: -x"},
    {{"-S", "web"}, Outcome::Error, "", "", "flag provided but not defined: -S"},
    {{"-Help"}, Outcome::Error, "", "", "flag provided but not defined: -Help"},
    {{"---s"}, Outcome::Error, "", "", "bad flag syntax: ---s"},
    {{"-=s"}, Outcome::Error, "", "", "bad flag syntax: -=s"},
    {{"--=s"}, Outcome::Error, "", "", "bad flag syntax: --=s"},
    {{"-s"}, Outcome::Error, "", "", "flag needs an argument: -s"},
    {{"-o", "x", "--o"}, Outcome::Error, "", "", "flag needs an argument: -o"},
    {{"-x", "-h"}, Outcome::Error, "", "", "flag provided but not defined: -x"},
};

TEST(ParseCommandLine, FollowsTheFlagRules) {
    for (const ParseCase& c : parseCases) {
        // The brackets keep an empty argument visible: {"-s", ""} shows as [-s][].
        std::string shown;
        for (const auto& arg : c.args) shown += "[" + arg + "]";
        SCOPED_TRACE(shown);
        ParsedCommandLine parsed = parseCommandLine(c.args);
        // A wrong outcome ends the whole test here, so the rows after it do not run.
        ASSERT_EQ(parsed.outcome, c.outcome);
        if (c.outcome == Outcome::Error) {
            EXPECT_EQ(parsed.error, c.error);
        } else if (c.outcome == Outcome::Run) {
            EXPECT_EQ(parsed.options.stackName, c.stackName);
            EXPECT_EQ(parsed.options.outputFile, c.outputFile);
        }
    }
}

TEST(FormatUsage, IsTheFiveLineText) {
    EXPECT_EQ(formatUsage("./stackshot"),
              "Usage of ./stackshot:\n"
              "  -o string\n"
              "    \tSpecify the output file for the YAML. (default \"docker-compose.yml\")\n"
              "  -s string\n"
              "    \tSpecify the stack or project name to export.\n");
}

// Tab and line feed get their short escapes, other control bytes two hex digits. Bytes of UTF-8
// letters pass unchanged.
TEST(QuoteText, EscapesQuotesBackslashesAndControls) {
    const std::pair<std::string, std::string> cases[] = {
        {"docker-compose.yml", "\"docker-compose.yml\""},
        {"", "\"\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"tab\there\nnl", "\"tab\\there\\nnl\""},
        {std::string("\x01\x7f", 2), "\"\\x01\\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(quoteText(text), quoted) << text;
}

}  // namespace
}  // namespace cli
