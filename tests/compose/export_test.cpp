/*
 * Runs the export with an injected writer, so the tests touch no disk. Each one builds a single
 * container, hands RecordingWriter's callback to the export, then compares the returned error and
 * the recorded calls. The struct's answer decides whether the export sees success, a nullopt, or a
 * failure text.
 */
#include "compose/export.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace compose {
namespace {

// The writer the export is given: records each call, answers with `failure`.
struct RecordingWriter {
    std::vector<std::pair<std::string, std::string>> calls;
    std::optional<std::string> failure;

    // The lambda holds `this`, so the struct must outlive the callback and stay at its address;
    // both tests keep it as a local.
    platform::FileWriter writer() {
        return [this](const std::string& path, std::string_view bytes) {
            calls.emplace_back(path, std::string(bytes));
            return failure;
        };
    }
};

std::vector<docker::Container> oneService() {
    docker::Container web;
    web.Name = "web";
    web.Image = "nginx:1.25";
    return {web};
}

TEST(ExportTest, HandsTheWholeDocumentToTheWriterInOneCall) {
    RecordingWriter files;
    EXPECT_EQ(exportComposeProjectToComposeFile(oneService(), {}, "out dir/shop.yml", files.writer()), std::nullopt);
    EXPECT_EQ(files.calls, (std::vector<std::pair<std::string, std::string>>{
                               {"out dir/shop.yml", "services:\n  web:\n    image: nginx:1.25\n"}}));
}

TEST(ExportTest, WriteFailureNamesTheFileAndKeepsTheWritersReason) {
    RecordingWriter files;
    files.failure = "open missing/out.yml: no such file or directory";
    EXPECT_EQ(exportComposeProjectToComposeFile(oneService(), {}, "missing/out.yml", files.writer()),
              "error writing to file missing/out.yml: open missing/out.yml: no such file or directory");
    EXPECT_EQ(files.calls.size(), 1u);
}

}  // namespace
}  // namespace compose
