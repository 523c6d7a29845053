/*
 * Runs stackshot with -s against a fake docker and checks two endings that write no file: an
 * unknown name gives status 1 and a message on stderr, a Swarm stack gives status 0 and a refusal
 * on stdout. A Sandbox must hold docker's replies before the run; the streams, the status and the
 * files in work() are compared afterwards.
 */
#include <gtest/gtest.h>

#include "expectations.h"
#include "sandbox.h"

namespace e2e {
namespace {

// The short inspection output, four empty JSON pieces and a restart policy, so that the
// container's details play no part in the result.
constexpr const char* plainInspection = "[] {} [] {} always\n";

std::string swarmRefusal(const std::string& stack) {
    return "Warning: The stack '" + stack +
           "' appears to be a Docker Swarm stack. Export functionality for Swarm stacks may not provide "
           "complete configurations.\n"
           "Skipping export for Docker Swarm stacks. Please use `docker stack` commands directly for managing "
           "Swarm stacks.\n";
}

TEST(StackSelectionTest, UnknownStackIsFatal) {
    struct Case {
        const char* psOutput;
        std::string stack;
    };
    // The last column of a ps line is the stack, so app-web, a container's name, finds nothing.
    // The name full of percent signs would come back changed if it were used as a format string.
    const Case cases[] = {
        {"", "web"},
        {"c1 app-web nginx app\n", "web"},
        {"c1 app-web nginx app\n", "App"},  // names compare case and all
        {"c1 app-web nginx app\n", "app-web"},
        {"c1 app-web nginx app\n", "100%s%v%%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        Sandbox sandbox;
        sandbox.givePs(c.psOutput);
        sandbox.giveInspect("c1", plainInspection);
        ProcessResult result = sandbox.run({"-s", c.stack});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(withoutTimestamps(result.err), "TIME Stack or project '" + c.stack + "' not found.\n");
        EXPECT_FALSE(fs::exists(sandbox.work() / "docker-compose.yml"));
    }
}

TEST(StackSelectionTest, SwarmStackIsRefusedAndNoFileIsTouched) {
    Sandbox sandbox;
    // One dotted name anywhere in the stack is enough, here the last one.
    sandbox.givePs(
        "c1 shop-web-1 nginx shop\n"
        "c2 shop-db-1 postgres shop\n"
        "c3 shop_cache.1.k2j3 redis shop shop\n");
    for (const char* id : {"c1", "c2", "c3"}) sandbox.giveInspect(id, plainInspection);
    writeFile(sandbox.work() / "docker-compose.yml", "keep me\n");
    writeFile(sandbox.work() / "existing.yml", "keep me too\n");

    // The three runs aim at the default file, a named existing one and a new one. They share the
    // sandbox, so a write by one of them still shows in the checks below.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-s", "shop"}, {"-s", "shop", "-o", "existing.yml"},
          {"-s", "shop", "-o", "new.yml"}}) {
        ProcessResult result = sandbox.run(args);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, swarmRefusal("shop"));
    }
    EXPECT_EQ(readFile(sandbox.work() / "docker-compose.yml"), "keep me\n");
    EXPECT_EQ(readFile(sandbox.work() / "existing.yml"), "keep me too\n");
    EXPECT_FALSE(fs::exists(sandbox.work() / "new.yml"));
}

TEST(StackSelectionTest, SwarmRefusalPrintsTheNameUnchanged) {
    Sandbox sandbox;
    sandbox.givePs("c1 web.1.x nginx 50%s%d\n");
    sandbox.giveInspect("c1", plainInspection);
    ProcessResult result = sandbox.run({"-s", "50%s%d"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, swarmRefusal("50%s%d"));
}

}  // namespace
}  // namespace e2e
