#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_writer.h"
#include "test_support.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace {

using testing_windows::readBytes;
using testing_windows::writeBytes;

DWORD attributesOf(const std::string& path) {
    return GetFileAttributesW(platform::wideFromUtf8(path).c_str());
}

class FileWriter : public testing::Test {
protected:
    testing_windows::TemporaryDirectory directory;
};

TEST_F(FileWriter, NewFileHoldsExactlyTheBytesAndIsNotReadOnly) {
    const std::string path = directory.file("compose.yml");
    const std::string text = "services:\n  web:\n    image: nginx\n";
    EXPECT_EQ(platform::writeWholeFile(path, text), std::nullopt);
    // Line feeds stay line feeds, and no byte-order mark is added.
    EXPECT_EQ(readBytes(path), text);
    DWORD attributes = attributesOf(path);
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(FileWriter, NonAsciiPathIsTheFileOnDisk) {
    const std::string name = "st\xc3\xa4" "ck-\xe6\x97\xa5\xe6\x9c\xac-\xf0\x9f\x90\xb3.yml";
    const std::string path = directory.file(name);
    EXPECT_EQ(platform::writeWholeFile(path, "x: 1\n"), std::nullopt);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(
        platform::wideFromUtf8(directory.path()) + L"\\st\u00e4ck-\u65e5\u672c-\U0001F433.yml")));
    EXPECT_EQ(readBytes(path), "x: 1\n");
}

// The names in the folder, as the system lists them.
std::vector<std::wstring> listFolder(const std::string& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((platform::wideFromUtf8(folder) + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return names;
}

// -o with a lone surrogate reaches the writer as WTF-8; the file must get
// exactly that name, never one with U+FFFD in its place. Wine keeps names as
// UTF-8 on the host's file system and refuses such a name; the writer must
// then fail rather than write another file.
TEST_F(FileWriter, LoneSurrogateInThePathIsTheNameOnDisk) {
    const std::wstring wideName = {L'l', L'o', L'n', L'e', 0xD800, L'x', L'.', L'y', L'm', L'l'};
    const std::string path = directory.file("lone\xed\xa0\x80x.yml");
    ASSERT_EQ(platform::wideFromUtf8(path), platform::wideFromUtf8(directory.path()) + L"\\" + wideName);

    const std::optional<std::string> error = platform::writeWholeFile(path, "x: 1\n");
    const std::vector<std::wstring> names = listFolder(directory.path());
    if (error) {
        EXPECT_EQ(error->rfind("open " + path + ": ", 0), 0u) << *error;
        EXPECT_TRUE(names.empty());
        HANDLE direct = CreateFileW(platform::wideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (direct != INVALID_HANDLE_VALUE) CloseHandle(direct);
        ASSERT_EQ(direct, INVALID_HANDLE_VALUE) << "the system takes the name, the writer refused it: " << *error;
        GTEST_SKIP() << "this system refuses file names with a lone surrogate: " << *error;
    }
    EXPECT_EQ(names, std::vector<std::wstring>{wideName});
    EXPECT_EQ(readBytes(path), "x: 1\n");
}

TEST_F(FileWriter, LongerExistingFileLeavesNoTail) {
    const std::string path = directory.file("old.yml");
    ASSERT_TRUE(writeBytes(path, std::string(10000, 'z')));
    EXPECT_EQ(platform::writeWholeFile(path, "short\n"), std::nullopt);
    EXPECT_EQ(readBytes(path), "short\n");
}

TEST_F(FileWriter, ExistingFileKeepsItsAttributes) {
    // Creating over a hidden file would be refused; truncating it is not.
    const std::string path = directory.file("hidden.yml");
    ASSERT_TRUE(writeBytes(path, "old content\n"));
    ASSERT_TRUE(SetFileAttributesW(platform::wideFromUtf8(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(platform::writeWholeFile(path, "new\n"), std::nullopt);
    EXPECT_EQ(readBytes(path), "new\n");
    EXPECT_NE(attributesOf(path) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(FileWriter, EmptyContentTruncatesToNothing) {
    const std::string path = directory.file("empty.yml");
    ASSERT_TRUE(writeBytes(path, "something\n"));
    EXPECT_EQ(platform::writeWholeFile(path, ""), std::nullopt);
    EXPECT_EQ(readBytes(path), "");
}

TEST_F(FileWriter, DirectoryIsReportedAsADirectory) {
    const std::string path = directory.file("folder");
    ASSERT_TRUE(std::filesystem::create_directory(testing_windows::fsPath(path)));
    EXPECT_EQ(platform::writeWholeFile(path, "x\n"), "open " + path + ": is a directory");
}

TEST_F(FileWriter, ReadOnlyFileIsRefusedAndUnchanged) {
    const std::string path = directory.file("locked.yml");
    ASSERT_TRUE(writeBytes(path, "keep me\n"));
    const std::wstring widePath = platform::wideFromUtf8(path);
    ASSERT_TRUE(SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE probe = CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        // Wine run by root maps the attribute to permission bits that root ignores.
        CloseHandle(probe);
        SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this system does not enforce the read-only attribute";
    }
    EXPECT_EQ(platform::writeWholeFile(path, "x\n"),
              "open " + path + ": " + platform::systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readBytes(path), "keep me\n");
    SetFileAttributesW(widePath.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileWriter, MissingFolderIsNotCreated) {
    const std::string folder = directory.file("absent");
    const std::string path = folder + "\\out.yml";
    std::optional<std::string> error = platform::writeWholeFile(path, "x\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("open " + path + ": ", 0), 0u) << *error;
    EXPECT_FALSE(std::filesystem::exists(testing_windows::fsPath(folder)));
}

// A device has no length to cut; writing to it is all there is to do.
TEST_F(FileWriter, NullDeviceTakesTheBytes) {
    for (const char* device : {"NUL", "nul"}) EXPECT_EQ(platform::writeWholeFile(device, "x: 1\n"), std::nullopt) << device;
}

// Under CTest there is no console (and one made with AllocConsole takes the
// test's own output with it); NUL above goes the same way as a device.
TEST_F(FileWriter, ConsoleIsNotCut) {
    HANDLE console = CreateFileW(L"CON", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (console == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console to write to";
    CloseHandle(console);
    EXPECT_EQ(platform::writeWholeFile("CON", ""), std::nullopt);
}

// The file is open by then: a failure to cut it is not an open failure.
TEST_F(FileWriter, FileThatCannotBeCutIsATruncateError) {
    const std::string path = directory.file("mapped.yml");
    ASSERT_TRUE(writeBytes(path, "mapped content\n"));
    HANDLE file = CreateFileW(platform::wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(platform::writeWholeFile(path, "x\n"),
              "truncate " + path + ": " + platform::systemMessage(ERROR_USER_MAPPED_FILE));

    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
    EXPECT_EQ(readBytes(path), "mapped content\n");
}

TEST_F(FileWriter, EmptyPathIsAMissingFile) {
    EXPECT_EQ(platform::writeWholeFile("", "x\n"),
              "open : " + platform::systemMessage(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileWriter, PathInTheMessageIsAsGivenWithForwardSlashes) {
    std::string path = directory.path() + "/nested/out.yml";
    std::optional<std::string> error = platform::writeWholeFile(path, "x\n");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->rfind("open " + path + ": ", 0), 0u) << *error;
}

}  // namespace
