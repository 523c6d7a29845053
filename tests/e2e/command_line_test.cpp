/*
 * Runs the program with one argument list per fresh sandbox and judges how its flags were read
 * from the exit status, the two output streams and the docker calls. Help exits 0 and bad
 * arguments exit 2, both with the usage on the error stream and before docker is asked anything.
 * Accepted arguments go on to the listing or to an export. Where the parsed stack name has to be
 * seen, docker is given a small container table to answer with, and the name is read back from the
 * message the program prints.
 */
#include <gtest/gtest.h>

#include "call_log.h"
#include "expectations.h"
#include "sandbox.h"

namespace e2e {
namespace {

using Args = std::vector<std::string>;

// Labels a table row in failure output, in the same encoding that inspectedIds uses to report an
// unexpected docker call.
std::string describe(const Args& args) { return test_support::encodeCall(args); }

TEST(CommandLineTest, HelpPrintsTheUsageAndAsksDockerNothing) {
    // A value attached to the help flag changes nothing, and a valid flag in front of it does not
    // cancel it: `-s web -h` still ends in the usage instead of an export.
    for (const Args& args : {Args{"-h"}, Args{"-help"}, Args{"--help"}, Args{"--h"}, Args{"-h=yes"},
                             Args{"-s", "web", "-h"}}) {
        SCOPED_TRACE(describe(args));
        Sandbox sandbox;
        ProcessResult result = sandbox.run(args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, usageFor("stackshot"));
        EXPECT_TRUE(sandbox.dockerCalls().empty());
    }
}

TEST(CommandLineTest, UsageNamesTheProgramAsStarted) {
    Sandbox sandbox;
    // The blank and the %q check that the program name is copied into the usage as it stands and
    // is not treated as a format string.
    ProcessResult result = sandbox.runAs("./tools/stack shot%q", {"-h"});
    EXPECT_EQ(result.err, "Usage of ./tools/stack shot%q:\n" + std::string(usageText));
}

TEST(CommandLineTest, BadArgumentsPrintTheErrorThenTheUsage) {
    struct Case {
        Args args;
        std::string error;
    };
    // An unknown flag is reported with one dash and without its value, so `--x=1` gives `-x`,
    // while a syntax error repeats the argument as typed. A flag that was read correctly does not
    // soften a later error: `-o x.yml -s` fails because nothing follows `-s`.
    const Case cases[] = {
        {{"-x"}, "flag provided but not defined: -x"},
        {{"--x=1"}, "flag provided but not defined: -x"},
        {{"-S", "web"}, "flag provided but not defined: -S"},
        {{"---s"}, "bad flag syntax: ---s"},
        {{"-=s"}, "bad flag syntax: -=s"},
        {{"-s"}, "flag needs an argument: -s"},
        {{"-o", "x.yml", "-s"}, "flag needs an argument: -s"},
        {{"--o"}, "flag needs an argument: -o"},
        // An error stops parsing before a later request for help is seen.
        {{"-x", "-h"}, "flag provided but not defined: -x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        Sandbox sandbox;
        ProcessResult result = sandbox.run(c.args);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.error + "\n" + usageFor("stackshot"));
        EXPECT_TRUE(sandbox.dockerCalls().empty());
    }
}

TEST(CommandLineTest, ArgumentsThatEndParsingLeaveTheListing) {
    // A plain word, a lone dash, an empty argument or `--` ends flag parsing, so the `-s web`
    // behind it selects nothing. An empty stack name counts as none given, and `-o` alone does not
    // ask for an export.
    for (const Args& args : {Args{}, Args{"extra", "-s", "web"}, Args{"-", "-s", "web"}, Args{"--", "-s", "web"},
                             Args{"", "-s", "web"}, Args{"-s", ""}, Args{"-s="}, Args{"-o", "x.yml"}}) {
        SCOPED_TRACE(describe(args));
        Sandbox sandbox;
        sandbox.givePs("c1 web-1 nginx web\n");
        sandbox.giveInspect("c1", "[] {} [] {} always\n");
        ProcessResult result = sandbox.run(args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "Available stacks or Docker Compose projects to export:\n- web\n");
        EXPECT_EQ(result.err, "");
        // A listing writes no file, neither the one named by `-o` nor the default one.
        EXPECT_FALSE(fs::exists(sandbox.work() / "x.yml"));
        EXPECT_FALSE(fs::exists(sandbox.work() / "docker-compose.yml"));
    }
}

// Which name was looked up shows in the not-found line; the stack "a"
// exists, so a run that used it would not end there.
TEST(CommandLineTest, StackNameIsTheValueOfTheLastOccurrence) {
    struct Case {
        Args args;
        std::string lookedUp;
    };
    // A flag that needs a value takes the next argument even if it looks like a flag. In `-s -o
    // out.yml` the name is therefore `-o`, and out.yml is a plain word that ends parsing, which is
    // why no out.yml may appear. `--s=a=b` is split at the first equals sign and gives `a=b`.
    const Case cases[] = {
        {{"-s", "a", "-s", "b"}, "b"},
        {{"-s", "-o", "out.yml"}, "-o"},
        {{"-s", "--"}, "--"},
        {{"--s=a=b"}, "a=b"},
        {{"-s=", "-s", "b"}, "b"},
        {{"-s", "b", "extra", "-s", "a"}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.args));
        Sandbox sandbox;
        sandbox.givePs("c1 a-web nginx a\n");
        sandbox.giveInspect("c1", "[] {} [] {} always\n");
        ProcessResult result = sandbox.run(c.args);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(withoutTimestamps(result.err), "TIME Stack or project '" + c.lookedUp + "' not found.\n");
        EXPECT_FALSE(fs::exists(sandbox.work() / "out.yml"));
        EXPECT_FALSE(fs::exists(sandbox.work() / "docker-compose.yml"));
    }
}

// A Swarm stack is refused before any file is touched, which makes the
// refusal line a cheap witness of the stack a spelling selects.
TEST(CommandLineTest, OneAndTwoDashesAndEqualsSpellTheSameFlag) {
    for (const Args& args : {Args{"-s", "web"}, Args{"--s", "web"}, Args{"-s=web"}, Args{"--s=web"},
                             Args{"-s", "web", "extra", "words"}}) {
        SCOPED_TRACE(describe(args));
        Sandbox sandbox;
        sandbox.givePs("c1 web_app.1.x nginx web web\n");
        sandbox.giveInspect("c1", "[] {} [] {} always\n");
        ProcessResult result = sandbox.run(args);
        // The refusal exits 0 and goes to the normal output, so its text is what tells it from a
        // successful export.
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(result.out.starts_with("Warning: The stack 'web' appears to be a Docker Swarm stack."))
            << result.out;
    }
}

}  // namespace
}  // namespace e2e
