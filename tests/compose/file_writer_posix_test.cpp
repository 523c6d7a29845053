/*
 * Runs the export overload that writes real files and checks what lands on disk. Each test gets a
 * fresh directory under the system's temporary folder, exports one container, and then inspects
 * the file's content, its permission bits or the returned error.
 */
#include "compose/export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace compose {
namespace {

namespace fs = std::filesystem;

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("stackshot-export-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was killed never reached TearDown, so its leftovers go first; an old new.yml
        // would otherwise hide how a file is created.
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    static std::vector<docker::Container> oneService() {
        docker::Container web;
        web.Name = "web";
        web.Image = "nginx:1.25";
        return {web};
    }

    fs::path directory;
};

TEST_F(ExportTest, TruncatesALongerFileLeavingNoOldTail) {
    fs::path path = directory / "out.yml";
    // The unnamed stream closes at the end of this statement, so all 4096 bytes are in the file
    // before the export opens it.
    std::ofstream(path) << std::string(4096, 'x');

    ASSERT_EQ(exportComposeProjectToComposeFile("shop", oneService(), path.string()), std::nullopt);
    EXPECT_EQ(readFile(path), "services:\n  web:\n    image: nginx:1.25\n");
}

TEST_F(ExportTest, CreatesTheFileReadableByAll) {
    fs::path path = directory / "new.yml";
    ASSERT_EQ(exportComposeProjectToComposeFile("shop", oneService(), path.string()), std::nullopt);
    auto permissions = fs::status(path).permissions();
    // Mode 0644 passes and 0600 does not; the remaining bits are not checked.
    EXPECT_NE(permissions & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(permissions & fs::perms::others_read, fs::perms::none);
}

TEST_F(ExportTest, OpenFailuresNameThePathAndReason) {
    std::ofstream(directory / "plain-file") << "x";
    fs::create_directories(directory / "a-directory");
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {
        {(directory / "missing" / "out.yml").string(), "no such file or directory"},
        {(directory / "a-directory").string(), "is a directory"},
        {(directory / "plain-file" / "out.yml").string(), "not a directory"},
        {"", "no such file or directory"},
    };
    for (const Case& c : cases) {
        // The first argument holds a printf directive, and no trace of it may reach the message.
        // The path appears twice, so the empty one gives `error writing to file : open : no such
        // file or directory`.
        EXPECT_EQ(exportComposeProjectToComposeFile("s%d", oneService(), c.path),
                  "error writing to file " + c.path + ": open " + c.path + ": " + c.reason);
    }
    EXPECT_FALSE(fs::exists(directory / "missing"));
}

TEST_F(ExportTest, WriteFailureIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    // /dev/full opens normally and refuses the data, which reaches the write error that a bad path
    // cannot.
    EXPECT_EQ(exportComposeProjectToComposeFile("shop", oneService(), "/dev/full"),
              "error writing to file /dev/full: write /dev/full: no space left on device");
}

}  // namespace
}  // namespace compose
