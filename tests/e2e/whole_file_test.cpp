// Failures the system really produces while an export is written: a full
// file system, a read-only one, a folder where no file may be made, a file
// that may not be written, a folder in a file's place. Each leaves every old
// file, compose file and profile alike, as it was, and no new file behind.
// They run in a private mount namespace, on a small tmpfs of their own, which
// needs root; without it they skip, except on CI.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "expectations.h"
#include "export_fixture.h"
#include "unwritable_posix.h"

namespace e2e {
namespace {

const std::string imageId = "sha256:" + std::string(64, 'd');

bool onCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// The new world's mounts are this process's alone, and leave with it.
std::string enterPrivateMounts() {
    if (::geteuid() != 0) return "a tmpfs of its own needs root";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return std::string("making / private: ") + std::strerror(errno);
    }
    return "";
}

class WholeFileTest : public ExportTest {
protected:
    void SetUp() override {
        if (std::string problem = enterPrivateMounts(); !problem.empty()) {
            if (onCi()) FAIL() << problem << " (CI=true)";
            GTEST_SKIP() << problem;
        }
        folder = sandbox.work() / "out";
        fs::create_directory(folder);
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0) << std::strerror(errno);
        mounted = true;
        writeFile(folder / "app.yml", oldCompose);
        writeFile(folder / "seccomp-app-worker-1.json", oldProfile);
        sandbox.givePs("c1 app-worker-1 app:1 app\n");
        sandbox.giveImageConfig(imageId, "{}");
    }
    void TearDown() override {
        if (mounted) ::umount2(folder.c_str(), MNT_DETACH);
    }

    // The worker's inspection: a profile and an environment of the sizes asked.
    void giveWorker(std::size_t profileSize, std::size_t environmentSize) {
        const std::string profile = "{\\\"defaultAction\\\":\\\"" + std::string(profileSize, 'A') + "\\\"}";
        sandbox.giveInspect("c1", R"([")" + std::string(environmentSize, 'x') + R"("] {} [] {}  0 null "default" "app:1" ")" +
                                      imageId + R"(" {} {"SecurityOpt":["seccomp=)" + profile + R"("]}})" "\n");
    }

    // Runs the export, which must fail with this error text for the file,
    // and checks that the folder holds the old files alone, byte for byte.
    void expectFailure(const std::string& file, const std::string& error) {
        ProcessResult result = sandbox.run({"-s", "app", "-o", "out/app.yml"});
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(withoutTimestamps(result.err),
                  "TIME Error exporting Docker Compose project app: error writing to file " + file + ": " + error + "\n");
        expectOldFilesAlone();
    }

    void expectOldFilesAlone() {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            found[entry.path().filename().string()] = entry.is_regular_file() ? readFile(entry.path()) : "(not a file)";
        }
        EXPECT_EQ(found, (std::map<std::string, std::string>{{"app.yml", oldCompose},
                                                             {"seccomp-app-worker-1.json", oldProfile}}));
    }

    static constexpr const char* oldCompose = "services:\n  app-worker-1:\n    image: app:0\n";
    static constexpr const char* oldProfile = "{\"defaultAction\":\"SCMP_ACT_LOG\"}\n";

    fs::path folder;
    bool mounted = false;
};

TEST_F(WholeFileTest, AFullFileSystemLosesNothing) {
    // The compose file does not fit.
    giveWorker(10, 200 * 1024);
    expectFailure("out/app.yml", "write out/app.yml: no space left on device");
    // It fits, the profile after it does not: the compose file written
    // first is removed again.
    giveWorker(200 * 1024, 10);
    expectFailure("out/seccomp-app-worker-1.json", "write out/seccomp-app-worker-1.json: no space left on device");

    // Both fit: both are replaced.
    giveWorker(10, 10);
    ProcessResult result = sandbox.run({"-s", "app", "-o", "out/app.yml"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(readFile(folder / "seccomp-app-worker-1.json"), "{\"defaultAction\":\"AAAAAAAAAA\"}\n");
    EXPECT_NE(readFile(folder / "app.yml").find("- seccomp=./seccomp-app-worker-1.json\n"), std::string::npos);
}

TEST_F(WholeFileTest, AReadOnlyFileSystemIsRefused) {
    giveWorker(10, 10);
    ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    expectFailure("out/app.yml", "open out/app.yml: read-only file system");
}

TEST_F(WholeFileTest, AFolderOrFileThatMayNotBeWrittenIsRefused) {
    giveWorker(10, 10);
    const std::string reason = ::geteuid() == 0 ? "operation not permitted" : "permission denied";
    {
        // The files may be written, but no new file may be made beside them.
        test_support::Unwritable locked(folder.string());
        ASSERT_EQ(locked.failure(), "");
        expectFailure("out/app.yml", "open out/app.yml: " + reason);
    }
    {
        test_support::Unwritable locked((folder / "seccomp-app-worker-1.json").string());
        ASSERT_EQ(locked.failure(), "");
        expectFailure("out/seccomp-app-worker-1.json", "open out/seccomp-app-worker-1.json: " + reason);
    }
}

TEST_F(WholeFileTest, AFolderWhereAProfileGoesIsRefused) {
    giveWorker(10, 10);
    fs::remove(folder / "seccomp-app-worker-1.json");
    fs::create_directory(folder / "seccomp-app-worker-1.json");
    ProcessResult result = sandbox.run({"-s", "app", "-o", "out/app.yml"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(withoutTimestamps(result.err),
              "TIME Error exporting Docker Compose project app: error writing to file out/seccomp-app-worker-1.json: "
              "open out/seccomp-app-worker-1.json: is a directory\n");
    EXPECT_EQ(readFile(folder / "app.yml"), oldCompose);
    std::size_t names = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++names;
    EXPECT_EQ(names, 2u);
}

}  // namespace
}  // namespace e2e
