// The image inspection of the scripted docker, which no suite uses yet:
// in-process, and read from a scenario folder as the fake executable reads it.
#include "scripted_docker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "docker_answers.h"
#include "pinned_templates.h"
#include "scenario_folder.h"

namespace test_support {
namespace {

// Both configurations are on one line, as imageConfigs requires. The second has an empty user and
// a null Env, which must come through unchanged.
const std::string webConfig = R"({"User":"app","Env":["A=1"]})";
const std::string dbConfig = R"({"User":"","Env":null})";

// Four fixed arguments come first, then the IDs in the order given, since that order decides the
// order of the output lines.
std::vector<std::string> imageInspect(const std::vector<std::string>& ids) {
    std::vector<std::string> args = {"image", "inspect", "--format", std::string(pinned::imageInspectionTemplate)};
    args.insert(args.end(), ids.begin(), ids.end());
    return args;
}

// Runs each case against the same two known images and compares output, error text and exit status
// separately, so a failure shows which of them differs.
TEST(ScriptedDockerImageInspect, PrintsALinePerFoundImageAndExitsWithOneForAMissingOne) {
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        docker::RunResult expected;
    };
    // The second case asks for web before db, the reverse of the sorted order of the script's map,
    // so an answer printed in map order would fail there. It also has the missing image in the
    // middle: the images after it must still be printed.
    const Case cases[] = {
        {"all found, in argument order",
         {"sha256:db", "sha256:web"},
         {"sha256:db " + dbConfig + "\nsha256:web " + webConfig + "\n", std::nullopt, 0}},
        {"one missing", {"sha256:web", "sha256:gone", "sha256:db"},
         {"sha256:web " + webConfig + "\nsha256:db " + dbConfig + "\n", "exit status 1", 1}},
        {"none found", {"sha256:gone"}, {"", "exit status 1", 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object per case starts with an empty call list, so the check of calls() below sees
        // exactly one call.
        ScriptedDocker docker;
        docker.giveImageConfig("sha256:web", webConfig);
        docker.giveImageConfig("sha256:db", dbConfig);
        docker::RunResult result = docker.runner()(imageInspect(c.ids));
        EXPECT_EQ(result.output, c.expected.output);
        EXPECT_EQ(result.error, c.expected.error);
        EXPECT_EQ(result.exitStatus, c.expected.exitStatus);
        EXPECT_EQ(docker.calls(), std::vector<std::vector<std::string>>{imageInspect(c.ids)});
    }
}

// Gives each test its own scenario folder under the system's temporary directory and removes it
// afterwards.
class ScenarioFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock's tick count goes into the name to keep runs from sharing a folder and finding
        // each other's files.
        auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        folder_ = std::filesystem::temp_directory_path() / ("stackshot-scenario-" + std::to_string(stamp));
        // Creates folder_ as well, being the parent of "image".
        std::filesystem::create_directories(folder_ / "image");
    }
    void TearDown() override {
        // With the error code a failed removal does not throw, so it cannot fail a test that has
        // passed.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    void write(const std::filesystem::path& relative, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it. Binary keeps a "\r\n" in the text as written.
        std::ofstream(folder_ / relative, std::ios::binary) << text;
    }

    std::filesystem::path folder_;
};

// A file editor's final line feed is not part of the configuration, and the
// file name leaves out "sha256:", which Windows cannot have in a name.
TEST_F(ScenarioFolderTest, AnswersAnImageInspectAsTheInProcessScriptDoes) {
    write("image/web.json", webConfig + "\r\n");
    const std::vector<std::string> args = imageInspect({"sha256:web", "sha256:gone"});

    // The call number is passed in by hand, without recordCall, so this test leaves no calls.log.
    DockerScript script = fake_docker::readScenario(folder_, args, 1);
    // The missing image must have no entry at all; an empty configuration would count as a found
    // image.
    EXPECT_EQ(script.imageConfigs, (std::map<std::string, std::string>{{"sha256:web", webConfig}}));

    std::optional<DockerReply> reply = answerDockerCall(script, args, 1);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->output, "sha256:web " + webConfig + "\n");
    EXPECT_EQ(reply->exitStatus, 1);

    ScriptedDocker inProcess;
    inProcess.giveImageConfig("sha256:web", webConfig);
    docker::RunResult expected = inProcess.runner()(args);
    // Both replies go through runResultOf, so they are compared in the form the tool would
    // receive.
    docker::RunResult fromFolder = runResultOf(*reply);
    EXPECT_EQ(fromFolder.output, expected.output);
    EXPECT_EQ(fromFolder.error, expected.error);
    EXPECT_EQ(fromFolder.exitStatus, expected.exitStatus);
}

}  // namespace
}  // namespace test_support
