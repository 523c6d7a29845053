/*
 * Checks how an export treats its output file: paths that cannot be opened, names with percent
 * signs, and the content and permissions of new and existing files. SetUp gives each test the same
 * two stacks, app and 50%s%d. Failing exports go through expectOpenFailure, and plain successful
 * ones through the inherited exportToFile, which already checks the status and messages.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"

namespace e2e {
namespace {

// The whole file for stack app: the inspection has no environment, networks, ports or restart
// policy, so only the image is left.
constexpr const char* webOnly = "services:\n  web:\n    image: nginx\n";

std::string lowered(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class ExportFileTest : public ExportTest {
protected:
    void SetUp() override {
        sandbox.givePs("c1 web nginx app\nc2 other-web nginx 50%s%d\n");
        sandbox.giveInspect("c1", "[] {} [] {} \n");
        sandbox.giveInspect("c2", "[] {} [] {} \n");
    }

    // Runs an export that must fail at the open, and checks the one fatal
    // line; the reason is the system's, so it is only looked for.
    void expectOpenFailure(const std::string& stack, const std::string& path, const std::string& reason) {
        ProcessResult result = sandbox.run({"-s", stack, "-o", path});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        std::string err = withoutTimestamps(result.err);
        std::string prefix = "TIME Error exporting Docker Compose project " + stack + ": error writing to file " +
                             path + ": open " + path + ": ";
        // ASSERT returns before substr, which would throw if err were shorter than the prefix. It
        // leaves this helper only; the calling test goes on.
        ASSERT_TRUE(err.starts_with(prefix)) << err;
        std::string systemReason = err.substr(prefix.size());
        // Also guarantees that the text is not empty, which pop_back needs.
        ASSERT_TRUE(systemReason.ends_with("\n")) << err;
        systemReason.pop_back();
        EXPECT_EQ(systemReason.find('\n'), std::string::npos) << err;
        // The system's text is lowered before the search, so reason must be given in lower case.
        EXPECT_NE(lowered(systemReason).find(reason), std::string::npos) << err;
    }
};

TEST_F(ExportFileTest, PathsThatCannotBeOpenedAreFatal) {
    fs::create_directory(sandbox.work() / "adir");
    writeFile(sandbox.work() / "afile", "plain file\n");

    expectOpenFailure("app", "missing/out.yml", "no such file or directory");
    // The failed export must not have created the missing folder.
    EXPECT_FALSE(fs::exists(sandbox.work() / "missing"));
    expectOpenFailure("app", "adir", "is a directory");
    // The tests run as root, so the failure comes from the path, not from permissions.
    expectOpenFailure("app", "afile/out.yml", "not a directory");
    EXPECT_EQ(readFile(sandbox.work() / "afile"), "plain file\n");
    expectOpenFailure("app", "", "no such file or directory");
}

TEST_F(ExportFileTest, StackNameWithPercentSignsIsPrintedUnchanged) {
    // Both names would come out changed if either were ever used as a format string.
    ProcessResult result = sandbox.run({"-s", "50%s%d", "-o", "out%v.yml"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, successLine("50%s%d", "out%v.yml"));
    EXPECT_EQ(readFile(sandbox.work() / "out%v.yml"), "services:\n  other-web:\n    image: nginx\n");
    expectComposeReadsBack(sandbox.work() / "out%v.yml", R"({"other-web": {"image": "nginx"}})");

    expectOpenFailure("50%s%d", "no%sdir/x.yml", "no such file or directory");
}

TEST_F(ExportFileTest, ExistingLongerFileIsReplacedWhole) {
    // The old file has 5001 bytes and the new one 34, so opening without truncating would leave a
    // tail of x behind.
    writeFile(outFile(), std::string(5000, 'x') + "\n");
    EXPECT_EQ(exportToFile("app"), webOnly);
    expectComposeReadsBack(outFile(), R"({"web": {"image": "nginx"}})");
}

TEST_F(ExportFileTest, NewFileIsReadableByAllAndWritableByTheOwner) {
    // umask can only be read by setting it, so the second call puts the old value back at once.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(exportToFile("app"), webOnly);
    expectComposeReadsBack(outFile(), R"({"web": {"image": "nginx"}})");
    struct stat info {};
    ASSERT_EQ(stat(outFile().c_str(), &info), 0);
    // The mask of the environment still applies: 022 leaves 0644, 077 leaves 0600.
    EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);
}

TEST_F(ExportFileTest, ExistingFileKeepsItsPermissions) {
    writeFile(outFile(), "old\n");
    ASSERT_EQ(chmod(outFile().c_str(), 0600), 0);
    EXPECT_EQ(exportToFile("app"), webOnly);
    expectComposeReadsBack(outFile(), R"({"web": {"image": "nginx"}})");
    struct stat info {};
    ASSERT_EQ(stat(outFile().c_str(), &info), 0);
    // Replacing the file with a newly created one would show the default mode here instead of
    // 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace e2e
