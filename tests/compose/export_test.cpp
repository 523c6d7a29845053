/*
 * Runs exportComposeProjectToComposeFile with a recording writer in place of the file system and
 * checks what is handed over and what is reported back. The compose file and its seccomp profiles
 * travel as one FileSet, so a single call has to carry everything. The writer's answer, either the
 * paths it placed the profiles at or a failure, must then reappear in ExportOutcome.
 */
#include "compose/export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace compose {
namespace {

// The writer the export is given: records each set, places companions in
// "placed/", and answers with `failure`.
struct RecordingWriter {
    // Holds copies, so a test can still look at the sets after the export has returned.
    std::vector<platform::FileSet> calls;
    std::optional<platform::FileFailure> failure;

    // The returned function captures this, so the RecordingWriter must outlive it and stay where
    // it is. The tests keep it as a local around the export call.
    platform::FileSetWriter writer() {
        return [this](const platform::FileSet& files) {
            calls.push_back(files);
            platform::FileSetOutcome outcome;
            // One path for each companion, in the same order, so that a path can be matched to its
            // profile by position.
            for (const platform::CompanionFile& companion : files.companions) {
                outcome.companionPaths.push_back("placed/" + companion.name);
            }
            // The paths above are filled in even when a failure is set, so the failure test shows
            // that the export itself drops them.
            outcome.failure = failure;
            return outcome;
        };
    }
};

docker::Container service(const std::string& name, std::vector<std::string> securityOptions = {}) {
    docker::Container container;
    container.Name = name;
    container.Image = "nginx:1.25";
    // Without options the container has only a name and an image, and the file only the image
    // line. With them, Host also gets docker's usual shared memory and IPC mode.
    if (!securityOptions.empty()) {
        container.Inspected.ImageId = "sha256:1a2b";
        container.Inspected.Host = docker::HostConfig{};
        container.Inspected.Host->SecurityOpt = std::move(securityOptions);
        container.Inspected.Host->ShmSize = 64 * 1024 * 1024;
        container.Inspected.Host->IpcMode = "private";
    }
    return container;
}

TEST(ExportTest, HandsTheWholeDocumentToTheWriterInOneCall) {
    RecordingWriter files;
    ExportOutcome outcome = exportComposeProjectToComposeFile({service("web")}, {}, "out dir/shop.yml", files.writer());
    EXPECT_EQ(outcome.error, std::nullopt);
    EXPECT_TRUE(outcome.profiles.empty());
    ASSERT_EQ(files.calls.size(), 1u);
    EXPECT_EQ(files.calls[0].path, "out dir/shop.yml");
    EXPECT_EQ(files.calls[0].bytes, "services:\n  web:\n    image: nginx:1.25\n");
    EXPECT_TRUE(files.calls[0].companions.empty());
}

TEST(ExportTest, ProfilesGoWithTheFileAndComeBackWhereTheyWent) {
    RecordingWriter files;
    ExportOutcome outcome = exportComposeProjectToComposeFile(
        {service("worker", {"seccomp={\"defaultAction\":\"SCMP_ACT_ERRNO\"}"}), service("api", {"seccomp={}"})}, {},
        "shop.yml", files.writer());
    EXPECT_EQ(outcome.error, std::nullopt);
    ASSERT_EQ(files.calls.size(), 1u);
    const platform::FileSet& set = files.calls[0];
    // The containers went in as worker and api; the companions come out in the file's service
    // order, api first, and the outcome below keeps that order.
    ASSERT_EQ(set.companions.size(), 2u);
    EXPECT_EQ(set.companions[0].name, "seccomp-api.json");
    EXPECT_EQ(set.companions[0].bytes, "{}\n");
    EXPECT_EQ(set.companions[1].name, "seccomp-worker.json");
    EXPECT_EQ(set.companions[1].bytes, "{\"defaultAction\":\"SCMP_ACT_ERRNO\"}\n");
    EXPECT_NE(set.bytes.find("    security_opt:\n    - seccomp=./seccomp-worker.json\n"), std::string::npos) << set.bytes;

    ASSERT_EQ(outcome.profiles.size(), 2u);
    EXPECT_EQ(outcome.profiles[0].service, "api");
    EXPECT_EQ(outcome.profiles[0].path, "placed/seccomp-api.json");
    EXPECT_EQ(outcome.profiles[1].service, "worker");
    EXPECT_EQ(outcome.profiles[1].path, "placed/seccomp-worker.json");
}

TEST(ExportTest, NoProfileTakesTheOutputFilesName) {
    // The file name starts after the last slash, backslash or drive colon and is compared without
    // regard to case. All three outputs would therefore meet seccomp-web.json, and the profile
    // takes a numbered name.
    for (const char* output : {"out/seccomp-web.json", "out\\SECCOMP-WEB.json", "C:seccomp-web.json"}) {
        RecordingWriter files;
        exportComposeProjectToComposeFile({service("web", {"seccomp={}"})}, {}, output, files.writer());
        ASSERT_EQ(files.calls.size(), 1u);
        ASSERT_EQ(files.calls[0].companions.size(), 1u);
        EXPECT_EQ(files.calls[0].companions[0].name, "seccomp-_1.json") << output;
    }
}

TEST(ExportTest, WriteFailureNamesTheFileThatFailedAndKeepsTheWritersReason) {
    // One failure is the compose file's and one a profile's. The message has to name the path from
    // the failure, which in the second case is not the output path.
    const platform::FileFailure failures[] = {
        {"missing/out.yml", "open missing/out.yml: no such file or directory"},
        {"placed/seccomp-web.json", "write placed/seccomp-web.json: no space left on device"},
    };
    for (const platform::FileFailure& failure : failures) {
        RecordingWriter files;
        files.failure = failure;
        ExportOutcome outcome =
            exportComposeProjectToComposeFile({service("web", {"seccomp={}"})}, {}, "missing/out.yml", files.writer());
        EXPECT_EQ(outcome.error, "error writing to file " + failure.path + ": " + failure.error);
        EXPECT_TRUE(outcome.profiles.empty());
        EXPECT_EQ(files.calls.size(), 1u);
    }
}

}  // namespace
}  // namespace compose
