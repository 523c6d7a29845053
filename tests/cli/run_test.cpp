#include "cli/run.h"

#include <gtest/gtest.h>

#include <map>

#include "fixture_file.h"
#include "inspection_fixtures.h"
#include "pinned_templates.h"
#include "scripted_docker.h"

namespace cli {
namespace {

// A scripted docker, a console that collects what the run prints, and a
// file writer that keeps what it is given, companions placed in "beside/"
// (or fails with writeError).
class RunDriverTest : public ::testing::Test {
protected:
    test_support::ScriptedDocker docker;
    // Empty means that writes succeed. Once set, the writer keeps no bytes and hands this failure
    // back, whichever path it names.
    std::optional<platform::FileFailure> writeError;
    // Keyed by the path the bytes were meant for: the main file under the path the driver passed,
    // a companion under "beside/" plus its name.
    std::map<std::string, std::string> writtenFiles;
    std::string out;
    std::string err;

    // Takes the flags without the program name and returns the exit code. The lambdas capture
    // this, so what the run prints and writes lands in the fixture's fields and can be read after
    // the environment is gone.
    int runWith(std::vector<std::string> flags) {
        RunEnvironment environment;
        environment.runDocker = docker.runner();
        environment.writeFiles = [this](const platform::FileSet& files) {
            platform::FileSetOutcome outcome;
            // The companion paths are reported even when the write fails. A driver that printed
            // them without looking at the failure first would then be caught by the tests that
            // expect an empty stdout.
            for (const platform::CompanionFile& companion : files.companions) {
                outcome.companionPaths.push_back("beside/" + companion.name);
                if (!writeError) writtenFiles[outcome.companionPaths.back()] = companion.bytes;
            }
            if (!writeError) writtenFiles[files.path] = files.bytes;
            outcome.failure = writeError;
            return outcome;
        };
        environment.console.out = [this](std::string_view text) { out += text; };
        environment.console.err = [this](std::string_view text) { err += text; };
        // A fixed time lets the tests compare whole stderr lines, since warnings and fatal errors
        // start with it.
        environment.localTimestamp = [] { return std::string("2026/12/20 10:00:00"); };
        // The program name takes the first place, as in argv, so the test's own flags start at
        // index 1.
        flags.insert(flags.begin(), "stackshot");
        return run(flags, environment);
    }
};

// Help wins over a stack name given beside it and ends with 0; a flag without its argument ends
// with 2 and puts the reason above the usage. Both write to stderr and leave docker uncalled.
TEST_F(RunDriverTest, HelpAndFlagErrorsNeverAskDocker) {
    EXPECT_EQ(runWith({"-s", "web", "-h"}), 0);
    EXPECT_EQ(out, "");
    // rfind with position 0 can match only at the very start, so this is a prefix check that
    // leaves the rest of the usage text open.
    EXPECT_EQ(err.rfind("Usage of stackshot:\n", 0), 0u);

    err.clear();
    EXPECT_EQ(runWith({"-s"}), 2);
    EXPECT_EQ(err.rfind("flag needs an argument: -s\nUsage of stackshot:\n  -o string\n", 0), 0u);
    EXPECT_TRUE(docker.calls().empty());
}

TEST_F(RunDriverTest, ListingFailureIsFatal) {
    // The second argument is the exit status of docker ps, which comes back in the message as
    // "exit status 1".
    docker.givePs("", 1);
    EXPECT_EQ(runWith({}), 1);
    EXPECT_EQ(err, "2026/12/20 10:00:00 Error fetching container list: exit status 1\n");
    EXPECT_EQ(out, "");
}

TEST_F(RunDriverTest, ListsStacksSortedWithWarningsOnStderr) {
    // Three kinds of line: four fields put a container in a project, "bad" is too short and draws
    // the warning, and c3 with three fields belongs to no project and is passed over without one.
    // zeta comes before alpha here so that the sorting shows.
    docker.givePs("c1 web-1 nginx zeta\nbad\nc2 db-1 pg alpha\nc3 x img\n");
    docker.giveInspect("c1", "[] {} [] {} \n");
    docker.giveInspect("c2", "[] {} [] {} \n");
    docker.giveInspect("c3", "[] {} [] {} \n");
    // Without -s the run just lists, so the -o path must not be written.
    EXPECT_EQ(runWith({"-o", "ignored.yml"}), 0);
    EXPECT_EQ(out, "Available stacks or Docker Compose projects to export:\n- alpha\n- zeta\n");
    EXPECT_EQ(err, "2026/12/20 10:00:00 Warning: Skipping incomplete line: bad\n");
    EXPECT_TRUE(writtenFiles.empty());
}

TEST_F(RunDriverTest, NoStacks) {
    docker.givePs("c3 x img\n");
    docker.giveInspect("c3", "");
    // An empty stack name counts as none given: the run lists instead of failing with "not found".
    EXPECT_EQ(runWith({"-s", ""}), 0);
    EXPECT_EQ(out, "No Docker Compose projects or Docker Swarm stacks found.\n");
}

TEST_F(RunDriverTest, UnknownStackIsFatalWithTheNameUnchanged) {
    docker.givePs("c1 web-1 nginx shop\n");
    docker.giveInspect("c1", "");
    // The capital S shows that names are matched by case, and %d that the name is printed as text
    // and not read as a format.
    EXPECT_EQ(runWith({"-s", "Shop%d"}), 1);
    EXPECT_EQ(err, "2026/12/20 10:00:00 Stack or project 'Shop%d' not found.\n");
    EXPECT_EQ(out, "");
}

TEST_F(RunDriverTest, SwarmStackIsRefused) {
    docker.givePs("c1 web-1 nginx shop\nc2 web.1.abc nginx x shop\n");
    docker.giveInspect("c1", "");
    docker.giveInspect("c2", "");
    // The refusal is a warning on stdout with exit code 0, unlike an unknown stack, which ends
    // with 1 and writes to stderr.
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
    // Comparing the whole map also proves that no second file was written.
    EXPECT_EQ(writtenFiles, (std::map<std::string, std::string>{
                                {"out/shop.yml", test_support::readFixture("shop_compose.yml")}}));
}

// The image run and what the driver makes of it. web-1 and web-2 run the
// image sha256:web, db-1 sha256:db; each container's command is its image's.
class ImageRunTest : public RunDriverTest {
protected:
    // Serves as the container's config and as its image's, so with the image known neither the
    // command nor the user belongs in the exported file.
    static constexpr const char* webConfig = R"({"Cmd":["serve"],"User":"app"})";

    static std::string wholeInspection(const std::string& imageId, const std::string& config) {
        // The raw string ends with the opening quote of the image ID; the closing one comes from
        // the literal after imageId.
        return R"([] {} [] {}  0 null "default" "app:1" ")" + imageId + "\" " + config + " {}\n";
    }

    void giveStack() {
        // Three containers on two images, with sha256:web at both ends of the listing, so that
        // asking once per container would show.
        docker.givePs("c1 shop-web-1 app:1 shop\nc2 shop-db-1 pg:16 shop\nc3 shop-web-2 app:1 shop\n");
        docker.giveInspect("c1", wholeInspection("sha256:web", webConfig));
        docker.giveInspect("c2", wholeInspection("sha256:db", R"({"Cmd":["postgres"]})"));
        docker.giveInspect("c3", wholeInspection("sha256:web", webConfig));
        docker.giveImageConfig("sha256:web", webConfig);
        docker.giveImageConfig("sha256:db", R"({"Cmd":["postgres"]})");
    }

    // The exact arguments expected for the image run. The order of ids counts, because the vectors
    // are compared element by element.
    static std::vector<std::string> imageRun(const std::vector<std::string>& ids) {
        std::vector<std::string> args = {"image", "inspect", "--format",
                                         std::string(test_support::pinned::imageInspectionTemplate)};
        args.insert(args.end(), ids.begin(), ids.end());
        return args;
    }

    std::vector<std::vector<std::string>> imageRuns() const {
        std::vector<std::vector<std::string>> runs;
        for (const auto& call : docker.calls()) {
            if (!call.empty() && call[0] == "image") runs.push_back(call);
        }
        return runs;
    }
};

TEST_F(ImageRunTest, AnExportAsksForEachImageOnceAfterTheInspections) {
    giveStack();
    EXPECT_EQ(runWith({"-s", "shop", "-o", "shop.yml"}), 0);
    const auto& calls = docker.calls();
    // An ASSERT, because the lines below index into calls and must not run on a shorter list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0][0], "ps");
    EXPECT_EQ(calls[1], (std::vector<std::string>{"inspect", "--format", test_support::pinned::batchInspectionTemplate(),
                                                  "c1", "c2", "c3"}));
    // Two IDs for three containers, in the order in which the listing first meets them: web from
    // c1, db from c2, and c3 adds none.
    EXPECT_EQ(calls[2], imageRun({"sha256:web", "sha256:db"}));
    // Services come sorted by name, so db-1 precedes web-1 although docker listed it second. No
    // command or user appears, since each equals the image's default.
    EXPECT_EQ(writtenFiles["shop.yml"],
              "services:\n"
              "  shop-db-1:\n    container_name: shop-db-1\n    image: pg:16\n"
              "  shop-web-1:\n    container_name: shop-web-1\n    image: app:1\n"
              "  shop-web-2:\n    container_name: shop-web-2\n    image: app:1\n");
}

TEST_F(ImageRunTest, OnlyAnExportAsksForImages) {
    giveStack();
    EXPECT_EQ(runWith({}), 0);
    EXPECT_EQ(out, "Available stacks or Docker Compose projects to export:\n- shop\n");
    EXPECT_EQ(docker.calls().size(), 2u);
    EXPECT_TRUE(imageRuns().empty());

    // Without this the count below would include the two calls of the listing run and come to 4.
    docker.forgetCalls();
    out.clear();
    docker.givePs("c1 shop-web-1 app:1 shop\nc2 shop-web.1.x app:1 shop\n");
    docker.giveInspect("c2", wholeInspection("sha256:web", webConfig));
    EXPECT_EQ(runWith({"-s", "shop"}), 0);
    EXPECT_TRUE(out.starts_with("Warning: The stack 'shop' appears to be a Docker Swarm stack.")) << out;
    EXPECT_EQ(docker.calls().size(), 2u);
    EXPECT_TRUE(imageRuns().empty());
    EXPECT_TRUE(writtenFiles.empty());
}

// Without the images' defaults every value counts as the container's own:
// the file is still right, only longer, and nothing is said.
TEST_F(ImageRunTest, AFailedImageRunIsSilent) {
    // Three failures: exit 1 without output, exit 1 with output that looks complete, and a docker
    // that cannot be started. The second shows that the exit status outweighs the output: using
    // those lines would drop the commands from the file.
    const test_support::DockerReply failures[] = {
        {"", 1},
        {"sha256:web " + std::string(webConfig) + "\nsha256:db {\"Cmd\":[\"postgres\"]}\n", 1},
        {"", 0, std::nullopt, "fork/exec /usr/bin/docker: resource temporarily unavailable"},
    };
    for (const test_support::DockerReply& failure : failures) {
        SCOPED_TRACE(failure.output + failure.startError.value_or(""));
        // Each round starts from a fresh docker and empty results; otherwise the count of image
        // runs and the silent stderr could reflect an earlier round.
        docker = {};
        writtenFiles.clear();
        out.clear();
        err.clear();
        giveStack();
        // Must follow giveStack, which scripts good image replies; the reply tied to this exact
        // argument list has to win over them.
        docker.script.exactReplies = {{imageRun({"sha256:web", "sha256:db"}), failure}};
        EXPECT_EQ(runWith({"-s", "shop", "-o", "shop.yml"}), 0);
        EXPECT_EQ(err, "");
        EXPECT_EQ(out, "docker-compose.yml generated successfully for Docker Compose project 'shop' in shop.yml\n");
        // One image run means that the failure is not retried.
        EXPECT_EQ(imageRuns().size(), 1u);
        // The commands now appear, and user for the web services alone, since the db config holds
        // no User.
        EXPECT_EQ(writtenFiles["shop.yml"],
                  "services:\n"
                  "  shop-db-1:\n    command:\n    - postgres\n    container_name: shop-db-1\n    image: pg:16\n"
                  "  shop-web-1:\n    command:\n    - serve\n    container_name: shop-web-1\n    image: app:1\n"
                  "    user: app\n"
                  "  shop-web-2:\n    command:\n    - serve\n    container_name: shop-web-2\n    image: app:1\n"
                  "    user: app\n");
    }
}

TEST_F(RunDriverTest, ExportFailureIsFatalAndPrintsNothingOnStdout) {
    docker.givePs("c1 shop-web-1 nginx:1.25 shop\n");
    docker.giveInspect("c1", "");
    // The path and the reason are separate fields. The message joins them, which is why the path
    // shows up twice in the expected line.
    writeError = {"missing/out.yml", "open missing/out.yml: no such file or directory"};
    EXPECT_EQ(runWith({"-s", "shop", "-o", "missing/out.yml"}), 1);
    EXPECT_EQ(err, "2026/12/20 10:00:00 Error exporting Docker Compose project shop: error writing to file "
                   "missing/out.yml: open missing/out.yml: no such file or directory\n");
    EXPECT_EQ(out, "");
}

// Each profile is named on standard output before the success line; a
// failure prints none of them.
TEST_F(RunDriverTest, ProfilesWrittenBesideTheFileAreNamedBeforeTheSuccessLine) {
    const std::string profile = R"({"defaultAction":"SCMP_ACT_ERRNO"})";
    // Builds an inspection line whose last field, {} in wholeInspection, carries the security
    // options.
    auto inspection = [](const std::string& securityOptions) {
        return R"([] {} [] {}  0 null "default" "app:1" "sha256:a" {} {"SecurityOpt":)" + securityOptions + "}\n";
    };
    docker.givePs("c1 shop-worker-1 app:1 shop\nc2 shop-api-1 app:1 shop\nc3 shop-web-1 app:1 shop\n");
    // c1 and c2 hold inline JSON profiles, even if c2's is just {}, and each becomes a file.
    // unconfined in c3 is a keyword, so it yields neither a file nor a line.
    docker.giveInspect("c1", inspection(R"(["seccomp={\"defaultAction\":\"SCMP_ACT_ERRNO\"}"])"));
    docker.giveInspect("c2", inspection(R"(["seccomp={}","no-new-privileges"])"));
    docker.giveInspect("c3", inspection(R"(["seccomp=unconfined"])"));

    EXPECT_EQ(runWith({"-s", "shop", "-o", "out/shop.yml"}), 0);
    EXPECT_EQ(err, "");
    // The lines follow the service names, api before worker, and not the listing order.
    EXPECT_EQ(out,
              "seccomp profile of service shop-api-1 written to beside/seccomp-shop-api-1.json\n"
              "seccomp profile of service shop-worker-1 written to beside/seccomp-shop-worker-1.json\n"
              "docker-compose.yml generated successfully for Docker Compose project 'shop' in out/shop.yml\n");
    // The file holds the unescaped JSON plus a final line break.
    EXPECT_EQ(writtenFiles["beside/seccomp-shop-worker-1.json"], profile + "\n");
    EXPECT_EQ(writtenFiles["beside/seccomp-shop-api-1.json"], "{}\n");
    // The compose file refers to the profile relative to itself with "./", while the printed line
    // shows the path that the writer reported.
    EXPECT_NE(writtenFiles["out/shop.yml"].find("    security_opt:\n    - seccomp=./seccomp-shop-worker-1.json\n"),
              std::string::npos)
        << writtenFiles["out/shop.yml"];

    out.clear();
    err.clear();
    // The failure names a companion, so the error must show that path and not the one given by -o.
    // writtenFiles still holds the first run's files and is therefore not checked again.
    writeError = {"beside/seccomp-shop-api-1.json", "write beside/seccomp-shop-api-1.json: no space left on device"};
    EXPECT_EQ(runWith({"-s", "shop", "-o", "out/shop.yml"}), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "2026/12/20 10:00:00 Error exporting Docker Compose project shop: error writing to file "
                   "beside/seccomp-shop-api-1.json: write beside/seccomp-shop-api-1.json: no space left on device\n");
}

}  // namespace
}  // namespace cli
