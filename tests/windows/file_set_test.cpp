/*
 * Exercises platform::writeFileSet against real files: a main file plus companion files that are
 * replaced together or not at all. The tests seed a temporary folder, make one call, then compare
 * the outcome with what is on disk. Besides contents they check the folder's exact listing, so a
 * leftover working file fails a test just as a lost one does. Refusals are provoked with read-only
 * attributes, a folder in the file's place and a missing parent folder.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file_set.h"
#include "platform/system_message.h"
#include "platform/utf16.h"
#include "test_support.h"

namespace {

using testing_windows::readBytes;
using testing_windows::writeBytes;

// For a path that cannot be queried this is INVALID_FILE_ATTRIBUTES, which has every bit set, so a
// test for a single flag would pass on it. Establish that the file exists first, as reading its
// content does.
DWORD attributesOf(const std::string& path) { return GetFileAttributesW(platform::wideFromUtf8(path).c_str()); }

class FileSet : public testing::Test {
protected:
    // The names in the folder, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        WIN32_FIND_DATAW entry{};
        // The wildcard search also returns hidden entries, so a file marked hidden still counts in
        // the listing.
        HANDLE search = FindFirstFileW((platform::wideFromUtf8(directory.path()) + L"\\*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") found.push_back(platform::utf8FromWide(name));
        } while (FindNextFileW(search, &entry));
        FindClose(search);
        // The search order depends on the file system; sorting lets tests compare with a fixed
        // list.
        std::sort(found.begin(), found.end());
        return found;
    }

    // GoogleTest builds a new fixture object for each test, so no test sees another's files.
    testing_windows::TemporaryDirectory directory;
};

TEST_F(FileSet, ReplacesFilesWholeKeepingAttributesAndPlacesCompanionsBeside) {
    const std::string path = directory.file("app.yml");
    // 5000 bytes give way to the 13 of "services: {}\n"; any old tail would show in the content
    // check.
    ASSERT_TRUE(writeBytes(path, std::string(5000, '#')));
    ASSERT_TRUE(SetFileAttributesW(platform::wideFromUtf8(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(writeBytes(directory.file("seccomp-web.json"), "{\"old\":1}\n"));

    // Forward slashes in the folder part: the companion is named with '\'.
    const std::string slashed = directory.path() + "/app.yml";
    platform::FileSetOutcome outcome = platform::writeFileSet({slashed, "services: {}\n", {{"seccomp-web.json", "{}\n"}}});
    // The streamed part is evaluated only when the assertion fails, which is when failure holds a
    // value to dereference.
    ASSERT_FALSE(outcome.failure) << outcome.failure->error;
    EXPECT_EQ(outcome.companionPaths, std::vector<std::string>{directory.file("seccomp-web.json")});
    EXPECT_EQ(readBytes(path), "services: {}\n");
    EXPECT_EQ(readBytes(directory.file("seccomp-web.json")), "{}\n");
    EXPECT_NE(attributesOf(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"app.yml", "seccomp-web.json"}));
}

TEST_F(FileSet, AReadOnlyFileIsRefusedAndEveryFileKept) {
    const std::string path = directory.file("app.yml");
    ASSERT_TRUE(writeBytes(path, "keep me\n"));
    ASSERT_TRUE(writeBytes(directory.file("seccomp-web.json"), "{\"old\":1}\n"));
    const std::wstring widePath = platform::wideFromUtf8(path);
    ASSERT_TRUE(SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_READONLY));

    platform::FileSetOutcome outcome = platform::writeFileSet({path, "new\n", {{"seccomp-web.json", "{}\n"}}});
    // Cleared before the first ASSERT, which leaves the test at once on failure and would
    // otherwise leave a read-only file for the folder's cleanup.
    SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->path, path);
    EXPECT_EQ(outcome.failure->error, "open " + path + ": " + platform::systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readBytes(path), "keep me\n");
    EXPECT_EQ(readBytes(directory.file("seccomp-web.json")), "{\"old\":1}\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"app.yml", "seccomp-web.json"}));
}

// A read-only profile: refused after the compose file was written to a new
// file, which is removed again.
TEST_F(FileSet, AReadOnlyCompanionKeepsTheMainFile) {
    const std::string path = directory.file("app.yml");
    const std::string profile = directory.file("seccomp-web.json");
    ASSERT_TRUE(writeBytes(path, "keep me\n"));
    ASSERT_TRUE(writeBytes(profile, "{\"old\":1}\n"));
    ASSERT_TRUE(SetFileAttributesW(platform::wideFromUtf8(profile).c_str(), FILE_ATTRIBUTE_READONLY));

    platform::FileSetOutcome outcome = platform::writeFileSet({path, "new\n", {{"seccomp-web.json", "{}\n"}}});
    SetFileAttributesW(platform::wideFromUtf8(profile).c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(outcome.failure);
    // The message names the companion, not the main file, although the main file was given first.
    EXPECT_EQ(outcome.failure->error, "open " + profile + ": " + platform::systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readBytes(path), "keep me\n");
    EXPECT_EQ(readBytes(profile), "{\"old\":1}\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"app.yml", "seccomp-web.json"}));
}

TEST_F(FileSet, AFolderOrAMissingFolderIsTheOpenError) {
    const std::string folder = directory.file("folder");
    ASSERT_TRUE(CreateDirectoryW(platform::wideFromUtf8(folder).c_str(), nullptr));
    platform::FileSetOutcome outcome = platform::writeFileSet({folder, "x\n", {}});
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->error, "open " + folder + ": is a directory");

    const std::string missing = directory.file("absent") + "\\app.yml";
    outcome = platform::writeFileSet({missing, "x\n", {}});
    ASSERT_TRUE(outcome.failure);
    // rfind with position 0 is a starts-with test: the prefix is fixed, while the system's wording
    // after it is left open.
    EXPECT_EQ(outcome.failure->error.rfind("open " + missing + ": ", 0), 0u) << outcome.failure->error;
    // Also shows that the absent parent folder was not created.
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

TEST_F(FileSet, TheNullDeviceIsWrittenDirectly) {
    // Device names are matched without regard to case, so both spellings must work.
    for (const char* device : {"NUL", "nul"}) {
        platform::FileSetOutcome outcome = platform::writeFileSet({device, "x: 1\n", {}});
        EXPECT_FALSE(outcome.failure) << device << ": " << outcome.failure->error;
    }
}

}  // namespace
