/*
 * Checks writeWholeFile on the real file system: the content it leaves, the permissions of a file
 * it creates, and the messages it returns. Success is std::nullopt; a failure is one line made of
 * the step, the path and the system's reason.
 */
#include "platform/file_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fresh_folder_test.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The real writer on the real file system, in a fresh folder per test.
class FileWriterPosixTest : public FreshFolderTest {
protected:
    FileWriterPosixTest() : FreshFolderTest("stackshot-file-writer-") {}

    static constexpr std::string_view content = "services:\n  web:\n    image: nginx:1.25\n";
};

TEST_F(FileWriterPosixTest, TruncatesALongerFileLeavingNoOldTail) {
    fs::path path = directory / "out.yml";
    // The 4096 old bytes far exceed the new content, so overwriting without truncating would leave
    // a visible tail.
    std::ofstream(path) << std::string(4096, 'x');

    ASSERT_EQ(writeWholeFile(path.string(), content), std::nullopt);
    EXPECT_EQ(readFile(path), content);
}

TEST_F(FileWriterPosixTest, CreatesTheFileReadableByAll) {
    fs::path path = directory / "new.yml";
    ASSERT_EQ(writeWholeFile(path.string(), content), std::nullopt);
    auto permissions = fs::status(path).permissions();
    // Only two bits are checked, because the umask may clear others.
    EXPECT_NE(permissions & fs::perms::owner_write, fs::perms::none);
    EXPECT_NE(permissions & fs::perms::others_read, fs::perms::none);
}

TEST_F(FileWriterPosixTest, OpenFailuresNameThePathAndReason) {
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
        // Comparing the optional with a string also fails when no error is returned.
        EXPECT_EQ(writeWholeFile(c.path, content), "open " + c.path + ": " + c.reason);
    }
    // The missing parent folder must not be created on the way to the error.
    EXPECT_FALSE(fs::exists(directory / "missing"));
}

TEST_F(FileWriterPosixTest, WriteFailureIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    EXPECT_EQ(writeWholeFile("/dev/full", content), "write /dev/full: no space left on device");
}

}  // namespace
}  // namespace platform
