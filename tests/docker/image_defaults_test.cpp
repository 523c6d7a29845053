/*
 * Tests the way from containers to the defaults of their images: imageIdsOf collects the IDs,
 * readImageDefaults asks docker about them in batches, and readImageDefaultsOutput turns printed
 * lines into configs by ID. The batches run against ImageDocker, whose runner answers from a table
 * and records its arguments, so a test can count the runs as well as compare the result.
 */
#include "docker/image_defaults.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace docker {
namespace {

Container runningImage(std::string name, std::optional<std::string> imageId) {
    Container container;
    container.Name = std::move(name);
    container.Inspected.ImageId = std::move(imageId);
    return container;
}

TEST(ImageIdsOf, NamesEachKnownImageOnceInTheOrderFirstSeen) {
    // An absent ID and an empty one are both passed over, and the repeated sha256:2 keeps its
    // first place.
    EXPECT_EQ(imageIdsOf({runningImage("a", "sha256:2"), runningImage("b", std::nullopt), runningImage("c", ""),
                          runningImage("d", "sha256:1"), runningImage("e", "sha256:2")}),
              (std::vector<std::string>{"sha256:2", "sha256:1"}));
    EXPECT_TRUE(imageIdsOf({runningImage("old", std::nullopt)}).empty());
    // The length 10 is given because the string would otherwise end at the NUL: 8 characters of
    // ID, the NUL and the x. An ID holding a NUL is left out.
    EXPECT_TRUE(imageIdsOf({runningImage("odd", std::string("sha256:1\0x", 10))}).empty());
}

ContainerConfig withCommand(std::vector<std::string> command) {
    ContainerConfig config;
    config.Cmd = std::move(command);
    return config;
}

TEST(ReadImageDefaultsOutput, MapsEachLineToItsImage) {
    const std::vector<std::string> ids = {"sha256:a", "sha256:b", "sha256:c"};
    // The config null reads as a default ContainerConfig, and a carriage return or an empty line
    // does no harm. No line names sha256:c, so it has no entry, which is not an error.
    EXPECT_EQ(readImageDefaultsOutput("sha256:b {\"Cmd\":[\"sleep\"]}\nsha256:a null\r\n\n", ids),
              (ImageDefaults{{"sha256:a", {}}, {"sha256:b", withCommand({"sleep"})}}));
    EXPECT_EQ(readImageDefaultsOutput("", ids), ImageDefaults{});
    // Lines that cannot be trusted leave every image of the run unknown.
    for (const char* output : {"sha256:a\n", "sha256:x {}\n", "sha256:a {}\nsha256:a {}\n", "sha256:a {\"Cmd\":\n",
                               " {}\n"}) {
        EXPECT_EQ(readImageDefaultsOutput(output, ids), std::nullopt) << output;
    }
}

// A docker that answers image runs from a table and records each call.
struct ImageDocker {
    std::map<std::string, std::string> configs;  // image ID → its Config JSON
    std::set<std::string> failing;               // a run naming one of these exits 1
    std::vector<std::vector<std::string>> calls;

    DockerRunner runner() {
        // The lambda holds a pointer to this object, so the ImageDocker must outlive the runner
        // and stay where it is.
        return [this](const std::vector<std::string>& args) -> RunResult {
            calls.push_back(args);
            std::string output;
            bool fails = false;
            // The IDs start at index 4, after image, inspect, --format and the template. A failing
            // ID does not end the loop, so the known images are still printed before the exit code
            // 1.
            for (std::size_t i = 4; i < args.size(); ++i) {
                fails = fails || failing.contains(args[i]);
                auto found = configs.find(args[i]);
                if (found != configs.end()) output += args[i] + " " + found->second + "\n";
            }
            if (fails) return {output, "exit status 1", 1};
            return {output, std::nullopt, 0};
        };
    }
};

TEST(ReadImageDefaults, AsksForEveryImageInAsFewRunsAsFit) {
    ImageDocker docker;
    docker.configs = {{"sha256:1111", "{\"Cmd\":[\"a\"]}"}, {"sha256:2222", "{\"Cmd\":[\"b\"]}"},
                      {"sha256:3333", "null"}};
    ImageDefaults defaults = readImageDefaults(docker.runner(), {"sha256:1111", "sha256:2222", "sha256:3333"});
    EXPECT_EQ(defaults, (ImageDefaults{{"sha256:1111", withCommand({"a"})},
                                      {"sha256:2222", withCommand({"b"})},
                                      {"sha256:3333", {}}}));
    ASSERT_EQ(docker.calls.size(), 1u);
    EXPECT_EQ(docker.calls[0], (std::vector<std::string>{"image", "inspect", "--format", "{{.ID}} {{json .Config}}",
                                                          "sha256:1111", "sha256:2222", "sha256:3333"}));

    // A budget that fits the fixed arguments and one ID per run.
    ImageDocker split;
    split.configs = docker.configs;
    // The budget counts one separator after each argument, hence the trailing space. The fixed
    // arguments take 48 characters and each ID 12, so 60 fits one ID while a second would need 72:
    // three IDs make three runs.
    const std::size_t oneId = std::string("image inspect --format {{.ID}} {{json .Config}} sha256:1111 ").size();
    EXPECT_EQ(readImageDefaults(split.runner(), {"sha256:1111", "sha256:2222", "sha256:3333"}, oneId), defaults);
    EXPECT_EQ(split.calls.size(), 3u);
}

TEST(ReadImageDefaults, AFailedRunLeavesItsImagesUnknown) {
    ImageDocker docker;
    docker.configs = {{"sha256:1111", "{\"Cmd\":[\"a\"]}"}, {"sha256:2222", "{}"}, {"sha256:3333", "{}"}};
    docker.failing = {"sha256:9999"};
    // By the same count this is 72, so four IDs go out as two runs of two.
    const std::size_t twoIds = std::string("image inspect --format {{.ID}} {{json .Config}} sha256:1111 sha256:2222 ").size();
    // The second run names the image docker does not know: it prints the
    // others and exits 1, which leaves all of them unknown.
    ImageDefaults defaults =
        readImageDefaults(docker.runner(), {"sha256:1111", "sha256:2222", "sha256:9999", "sha256:3333"}, twoIds);
    EXPECT_EQ(defaults, (ImageDefaults{{"sha256:1111", withCommand({"a"})}, {"sha256:2222", {}}}));
    EXPECT_EQ(docker.calls.size(), 2u);

    ImageDocker none;
    // Without IDs docker is not run at all.
    EXPECT_EQ(readImageDefaults(none.runner(), {}), ImageDefaults{});
    EXPECT_TRUE(none.calls.empty());
}

}  // namespace
}  // namespace docker
