#include "cli/run.h"

#include <gtest/gtest.h>

#include <map>

#include "fixture_file.h"
#include "inspection_fixtures.h"
#include "scripted_docker.h"

namespace cli {
namespace {

// A scripted docker, a console that collects what the run prints, and a
// file writer that keeps what it is given (or fails with writeError).
class RunDriverTest : public ::testing::Test {
protected:
    test_support::ScriptedDocker docker;
    std::optional<std::string> writeError;
    std::map<std::string, std::string> writtenFiles;
    std::string out;
    std::string err;

    int runWith(std::vector<std::string> flags) {
        RunEnvironment environment;
        environment.runDocker = docker.runner();
        environment.writeFile = [this](const std::string& path, std::string_view bytes) {
            if (!writeError) writtenFiles[path] = bytes;
            return writeError;
        };
        environment.console.out = [this](std::string_view text) { out += text; };
        environment.console.err = [this](std::string_view text) { err += text; };
        environment.localTimestamp = [] { return std::string("2026/12/20 10:00:00"); };
        flags.insert(flags.begin(), "stackshot");
        return run(flags, environment);
    }
};

TEST_F(RunDriverTest, HelpAndFlagErrorsNeverAskDocker) {
    EXPECT_EQ(runWith({"-s", "web", "-h"}), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.rfind("Usage of stackshot:\n", 0), 0u);

    err.clear();
    EXPECT_EQ(runWith({"-s"}), 2);
    EXPECT_EQ(err.rfind("flag needs an argument: -s\nUsage of stackshot:\n  -o string\n", 0), 0u);
    EXPECT_TRUE(docker.calls().empty());
}

TEST_F(RunDriverTest, ListingFailureIsFatal) {
    docker.givePs("", 1);
    EXPECT_EQ(runWith({}), 1);
    EXPECT_EQ(err, "2026/12/20 10:00:00 Error fetching container list: exit status 1\n");
    EXPECT_EQ(out, "");
}

TEST_F(RunDriverTest, ListsStacksSortedWithWarningsOnStderr) {
    docker.givePs("c1 web-1 nginx zeta\nbad\nc2 db-1 pg alpha\nc3 x img\n");
    docker.giveInspect("c1", "[] {} [] {} \n");
    docker.giveInspect("c2", "[] {} [] {} \n");
    docker.giveInspect("c3", "[] {} [] {} \n");
    EXPECT_EQ(runWith({"-o", "ignored.yml"}), 0);
    EXPECT_EQ(out, "Available stacks or Docker Compose projects to export:\n- alpha\n- zeta\n");
    EXPECT_EQ(err, "2026/12/20 10:00:00 Warning: Skipping incomplete line: bad\n");
    EXPECT_TRUE(writtenFiles.empty());
}

TEST_F(RunDriverTest, NoStacks) {
    docker.givePs("c3 x img\n");
    docker.giveInspect("c3", "");
    EXPECT_EQ(runWith({"-s", ""}), 0);
    EXPECT_EQ(out, "No Docker Compose projects or Docker Swarm stacks found.\n");
}

TEST_F(RunDriverTest, UnknownStackIsFatalWithTheNameUnchanged) {
    docker.givePs("c1 web-1 nginx shop\n");
    docker.giveInspect("c1", "");
    EXPECT_EQ(runWith({"-s", "Shop%d"}), 1);
    EXPECT_EQ(err, "2026/12/20 10:00:00 Stack or project 'Shop%d' not found.\n");
    EXPECT_EQ(out, "");
}

TEST_F(RunDriverTest, SwarmStackIsRefused) {
    docker.givePs("c1 web-1 nginx shop\nc2 web.1.abc nginx x shop\n");
    docker.giveInspect("c1", "");
    docker.giveInspect("c2", "");
    EXPECT_EQ(runWith({"-s", "shop", "-o", "never-written.yml"}), 0);
    EXPECT_EQ(out,
              "Warning: The stack 'shop' appears to be a Docker Swarm stack. Export functionality for Swarm "
              "stacks may not provide complete configurations.\n"
              "Skipping export for Docker Swarm stacks. Please use `docker stack` commands directly for "
              "managing Swarm stacks.\n");
    EXPECT_TRUE(writtenFiles.empty());
}

TEST_F(RunDriverTest, ExportsTheStackAndReportsWhere) {
    docker.givePs("c1 shop-web-1 nginx:1.25 shop\n");
    docker.giveInspect("c1", test_support::shopInspection);

    EXPECT_EQ(runWith({"-s", "shop", "-o", "out/shop.yml"}), 0);
    EXPECT_EQ(out, "docker-compose.yml generated successfully for Docker Compose project 'shop' in out/shop.yml\n");
    EXPECT_EQ(err, "");
    EXPECT_EQ(writtenFiles, (std::map<std::string, std::string>{
                                {"out/shop.yml", test_support::readFixture("shop_compose.yml")}}));
}

TEST_F(RunDriverTest, ExportFailureIsFatalAndPrintsNothingOnStdout) {
    docker.givePs("c1 shop-web-1 nginx:1.25 shop\n");
    docker.giveInspect("c1", "");
    writeError = "open missing/out.yml: no such file or directory";
    EXPECT_EQ(runWith({"-s", "shop", "-o", "missing/out.yml"}), 1);
    EXPECT_EQ(err, "2026/12/20 10:00:00 Error exporting Docker Compose project shop: error writing to file "
                   "missing/out.yml: open missing/out.yml: no such file or directory\n");
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace cli
