/*
 * Runs writeFileSet on the real POSIX file system and checks what a fake cannot show: permission
 * bits, symbolic links, inodes, pipes, descriptors and the system's own error texts. The fixture
 * gives a test its own folder under the temporary directory, fills it through writeFile, and
 * afterwards compares contents, modes and the full list of names. That list is how a leftover
 * temporary file is noticed. Cases that depend on the machine or the user skip themselves when the
 * condition cannot be set up.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/file_set.h"
#include "unwritable_posix.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The real writer of a set on the real file system, in a fresh folder per test.
class FileSetPosixTest : public ::testing::Test {
protected:
    // The folder is named after the running test, and whatever an interrupted earlier run left
    // there is deleted first, because names() would otherwise report it.
    void SetUp() override {
        directory = fs::temp_directory_path() /
                    ("stackshot-file-set-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(directory);
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // so a missing file fails any comparison with non-empty content.
    static std::string readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // The temporary stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before the caller goes on.
    static void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

    // Every name in the folder and below it, relative to it.
    std::set<std::string> names() const {
        std::set<std::string> found;
        // Symbolic links are listed but not followed into folders, which is the iterator's
        // default, so a link appears once under its own name.
        for (const auto& entry : fs::recursive_directory_iterator(directory)) {
            found.insert(entry.path().lexically_relative(directory).string());
        }
        return found;
    }

    // stat follows links, so for a link this is the mode of the file it leads to. The mask drops
    // the file type and keeps the permission, set-id and sticky bits.
    static mode_t modeOf(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }

    std::string path(const std::string& name) const { return (directory / name).string(); }

    fs::path directory;
};

TEST_F(FileSetPosixTest, ReplacesFilesKeepingTheirPermissionsAndPlacesCompanionsBeside) {
    // Much longer than the new content, so an old tail left behind would show in the comparison.
    writeFile(directory / "shop.yml", std::string(5000, 'x'));
    writeFile(directory / "seccomp-web.json", "{\"old\":1}\n");
    ASSERT_EQ(::chmod(path("shop.yml").c_str(), 0640), 0);
    ASSERT_EQ(::chmod(path("seccomp-web.json").c_str(), 0600), 0);
    // The mask can only be read by setting it, so it is set to 0 and put back at once. It is
    // needed for the new companion's expected mode: a mask of 027 turns 0644 into 0640.
    const mode_t mask = ::umask(0);
    ::umask(mask);

    FileSetOutcome outcome =
        writeFileSet({path("shop.yml"), "services: {}\n", {{"seccomp-web.json", "{}\n"}, {"seccomp-db.json", "[]\n"}}});
    ASSERT_FALSE(outcome.failure) << outcome.failure->error;
    EXPECT_EQ(outcome.companionPaths, (std::vector<std::string>{path("seccomp-web.json"), path("seccomp-db.json")}));
    EXPECT_EQ(readFile(directory / "shop.yml"), "services: {}\n");
    EXPECT_EQ(readFile(directory / "seccomp-web.json"), "{}\n");
    EXPECT_EQ(readFile(directory / "seccomp-db.json"), "[]\n");
    EXPECT_EQ(modeOf(directory / "shop.yml"), 0640u);
    EXPECT_EQ(modeOf(directory / "seccomp-web.json"), 0600u);
    EXPECT_EQ(modeOf(directory / "seccomp-db.json"), 0644u & ~mask);
    EXPECT_EQ(names(), (std::set<std::string>{"shop.yml", "seccomp-web.json", "seccomp-db.json"}));
}

// The link stays a link; the file it leads to, in another folder, gets the
// content, and the new file was made there (nothing left in either folder).
TEST_F(FileSetPosixTest, SymbolicLinksStayAndTheirFilesAreReplaced) {
    fs::create_directories(directory / "real");
    fs::create_directories(directory / "out");
    writeFile(directory / "real" / "shop.yml", "old\n");
    ASSERT_EQ(::chmod(path("real/shop.yml").c_str(), 0604), 0);
    // Two hops: out/shop.yml leads to hop.yml, which leads to ../real/shop.yml. Relative targets
    // are resolved from the folder holding the link, here out.
    fs::create_symlink("../real/shop.yml", directory / "out" / "hop.yml");
    fs::create_symlink("hop.yml", directory / "out" / "shop.yml");
    // A link to a file not there yet makes it.
    fs::create_symlink("../real/new.yml", directory / "out" / "dangling.yml");

    FileSetOutcome outcome = writeFileSet({path("out/shop.yml"), "new\n", {{"seccomp-web.json", "{}\n"}}});
    ASSERT_FALSE(outcome.failure) << outcome.failure->error;
    EXPECT_TRUE(fs::is_symlink(directory / "out" / "shop.yml"));
    // Reads the first hop only, showing that it still names hop.yml and was not rewritten to point
    // at the final file.
    EXPECT_EQ(fs::read_symlink(directory / "out" / "shop.yml"), "hop.yml");
    EXPECT_EQ(readFile(directory / "real" / "shop.yml"), "new\n");
    EXPECT_EQ(modeOf(directory / "real" / "shop.yml"), 0604u);
    // Profiles go beside the name the user gave, where compose looks.
    EXPECT_EQ(readFile(directory / "out" / "seccomp-web.json"), "{}\n");

    outcome = writeFileSet({path("out/dangling.yml"), "made\n", {}});
    ASSERT_FALSE(outcome.failure) << outcome.failure->error;
    EXPECT_TRUE(fs::is_symlink(directory / "out" / "dangling.yml"));
    EXPECT_EQ(readFile(directory / "real" / "new.yml"), "made\n");
    EXPECT_EQ(names(), (std::set<std::string>{"real", "real/shop.yml", "real/new.yml", "out", "out/hop.yml",
                                              "out/shop.yml", "out/dangling.yml", "out/seccomp-web.json"}));
}

TEST_F(FileSetPosixTest, PathsThatCannotBeWrittenLeaveEverythingAsItWas) {
    fs::create_directories(directory / "adir");
    writeFile(directory / "afile", "plain\n");
    writeFile(directory / "seccomp-web.json", "{\"old\":1}\n");
    // The two links lead to each other, so resolving either never reaches a file. Creating the
    // first works because a link's target need not exist.
    fs::create_symlink("loop2", directory / "loop1");
    fs::create_symlink("loop1", directory / "loop2");
    struct Case {
        std::string path;
        std::string error;
    };
    // A trailing slash names a folder, so "new-folder/" is reported as a directory though nothing
    // exists there. For "afile/out.yml" the parent exists but is a plain file, hence a different
    // reason than for a missing parent.
    const Case cases[] = {
        {path("adir"), "open " + path("adir") + ": is a directory"},
        {path("missing/out.yml"), "open " + path("missing/out.yml") + ": no such file or directory"},
        {path("afile/out.yml"), "open " + path("afile/out.yml") + ": not a directory"},
        {path("new-folder/"), "open " + path("new-folder/") + ": is a directory"},
        {path("loop1"), "open " + path("loop1") + ": too many levels of symbolic links"},
        {"", "open : no such file or directory"},
    };
    const std::set<std::string> before = names();
    for (const Case& c : cases) {
        FileSetOutcome outcome = writeFileSet({c.path, "x\n", {{"seccomp-web.json", "{}\n"}}});
        ASSERT_TRUE(outcome.failure) << c.path;
        EXPECT_EQ(outcome.failure->path, c.path);
        EXPECT_EQ(outcome.failure->error, c.error);
        EXPECT_EQ(names(), before) << c.path;
    }
    EXPECT_EQ(readFile(directory / "afile"), "plain\n");
}

// A profile whose name is a folder fails before anything is moved: the
// main file keeps its old bytes.
TEST_F(FileSetPosixTest, ACompanionThatCannotBeWrittenKeepsTheMainFile) {
    writeFile(directory / "shop.yml", "old\n");
    // A folder under the companion's name cannot be replaced by a file. The main file is handled
    // first, so its old bytes survive only because moves wait until the companions are ready.
    fs::create_directories(directory / "seccomp-web.json");
    FileSetOutcome outcome = writeFileSet({path("shop.yml"), "new\n", {{"seccomp-web.json", "{}\n"}}});
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->path, path("seccomp-web.json"));
    EXPECT_EQ(outcome.failure->error, "open " + path("seccomp-web.json") + ": is a directory");
    EXPECT_EQ(readFile(directory / "shop.yml"), "old\n");
    EXPECT_EQ(names(), (std::set<std::string>{"shop.yml", "seccomp-web.json"}));
}

// A file the user may not write is refused, not replaced; so is one in a
// folder where no new file may be made.
TEST_F(FileSetPosixTest, UnwritableFilesAndFoldersAreRefused) {
    fs::create_directories(directory / "locked");
    writeFile(directory / "locked" / "shop.yml", "old folder\n");
    writeFile(directory / "shop.yml", "old file\n");
    for (const std::string& target : {path("shop.yml"), path("locked")}) {
        SCOPED_TRACE(target);
        test_support::Unwritable unwritable(target);
        // Skipping ends the whole test, not just this pass of the loop.
        if (!unwritable.failure().empty()) GTEST_SKIP() << unwritable.failure();
        // For the locked folder, the output is the file inside it; otherwise the output is the
        // protected file itself.
        const std::string output = target == path("locked") ? path("locked/shop.yml") : target;
        FileSetOutcome outcome = writeFileSet({output, "new\n", {}});
        ASSERT_TRUE(outcome.failure);
        // The expected reason depends on the effective user: root sees the text of EPERM, others
        // that of EACCES.
        const std::string reason = ::geteuid() == 0 ? "operation not permitted" : "permission denied";
        EXPECT_EQ(outcome.failure->error, "open " + output + ": " + reason);
    }
    EXPECT_EQ(readFile(directory / "shop.yml"), "old file\n");
    EXPECT_EQ(readFile(directory / "locked" / "shop.yml"), "old folder\n");
    EXPECT_EQ(names(), (std::set<std::string>{"shop.yml", "locked", "locked/shop.yml"}));
}

// Devices, pipes and a process's descriptors are written directly, as the
// user's shell opened them; their companions go to the current folder.
TEST_F(FileSetPosixTest, DevicesAndDescriptorsAreWrittenDirectly) {
    EXPECT_FALSE(writeFileSet({"/dev/null", "x\n", {}}).failure);
    // Moving a new file over the name would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    // Opening for both reading and writing keeps this open from waiting for a writer, and gives
    // the later write a reader. With O_NONBLOCK, a read from an empty pipe returns an error
    // instead of hanging.
    const int reader = ::open(path("fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    for (const std::string& output : {path("fifo"), "/dev/fd/" + std::to_string(pipeEnds[1]),
                                      "/proc/self/fd/" + std::to_string(pipeEnds[1])}) {
        FileSetOutcome outcome = writeFileSet({output, "through\n", {}});
        ASSERT_FALSE(outcome.failure) << outcome.failure->error;
        const int from = output == path("fifo") ? reader : pipeEnds[0];
        char buffer[64] = {};
        // "through\n" is 8 bytes, and the zeroed 64-byte buffer ends the string after them.
        EXPECT_EQ(::read(from, buffer, sizeof buffer), 8) << output;
        EXPECT_EQ(std::string(buffer), "through\n") << output;
    }
    ::close(reader);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    // A descriptor of a regular file is that file, written in place.
    writeFile(directory / "held.yml", std::string(100, 'x'));
    const int held = ::open(path("held.yml").c_str(), O_WRONLY);
    ASSERT_GE(held, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(held, &before), 0);
    EXPECT_FALSE(writeFileSet({"/dev/fd/" + std::to_string(held), "in place\n", {}}).failure);
    ::close(held);
    struct stat after {};
    ASSERT_EQ(::stat(path("held.yml").c_str(), &after), 0);
    // The same inode means the file was written through, not replaced by a new one. Its 100 old
    // bytes must also have been cut, since only the 9 new ones are expected.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(directory / "held.yml"), "in place\n");
    EXPECT_EQ(names(), (std::set<std::string>{"fifo", "held.yml"}));
}

TEST_F(FileSetPosixTest, ADeviceWriteFailureIsTheWritersError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    FileSetOutcome outcome = writeFileSet({"/dev/full", "x\n", {}});
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->error, "write /dev/full: no space left on device");
}

}  // namespace
}  // namespace platform
