/*
 * Runs replaceFilesWhole against an in-memory file system, so that the exact order of its steps
 * and the state left by a planted failure can be compared. A test fills the fake's maps, passes in
 * the callbacks from operations(), then checks the returned FileSetOutcome, the remaining files
 * and usually the recorded steps. The callbacks point back at the fake, so it must outlive the
 * FileOperations made from it. The first move is the dividing line: a failure before it leaves the
 * old content, while a failure after it leaves finished moves in place.
 */
#include "platform/file_replacement.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace platform {
namespace {

// A file system in memory behind the seam: files by path, devices that
// collect what they are written, links, and a failure planted at one step.
class FakeFileSystem {
public:
    // Also holds new files not yet moved, under their ".new" names, so comparing the whole map
    // with an expected one reveals any leftover.
    std::map<std::string, std::string> files;
    std::map<std::string, std::string> devices;
    std::map<std::string, std::string> links;  // name → the file it leads to
    // Looked up before devices and links, so a path listed here is refused whatever else it is.
    std::set<std::string> refused;             // inspected with "permission denied"

    // The step that fails: "create", "write", "flush", "close", "move",
    // "remove" or "direct", on the file replacing failingPath (every one when
    // failingPath is empty).
    std::string failingStep;
    std::string failingPath;

    // Filled before the planted failure is looked up, so a step that fails is listed too.
    std::vector<std::string> steps;

    FileOperations operations() {
        FileOperations ops;
        ops.inspect = [this](const std::string& path) -> InspectedTarget {
            steps.push_back("inspect " + path);
            if (refused.contains(path)) return {{}, "permission denied"};
            if (devices.contains(path)) return {{FileTarget::Kind::Device, path}, std::nullopt};
            auto link = links.find(path);
            // A path found in no map still counts as a file, which is how a target that does not
            // exist yet gets created. A link is looked up once, so a link to another link would
            // give the middle name.
            return {{FileTarget::Kind::File, link == links.end() ? path : link->second}, std::nullopt};
        };
        ops.createBeside = [this](const std::string& replaced) -> CreatedFile {
            steps.push_back("create " + replaced);
            // Returns before a handle or an entry in files exists, so after a failed create there
            // is nothing to close or remove for this file.
            if (fails("create", replaced)) return {0, {}, "no space left on device"};
            const FileHandle handle = nextHandle_++;
            std::string path = replaced + ".new";
            open_[handle] = {path, replaced};
            files[path] = "";
            return {handle, path, std::nullopt};
        };
        ops.write = [this](FileHandle handle, std::string_view bytes) -> std::optional<std::string> {
            // Steps name the file being replaced, not its ".new" name. The at() throws for a
            // handle that was never given out or is already closed, so a write after close cannot
            // pass unnoticed.
            steps.push_back("write " + open_.at(handle).replaced);
            if (fails("write", open_.at(handle).replaced)) return "no space left on device";
            files[open_.at(handle).path] += bytes;
            return std::nullopt;
        };
        ops.flush = [this](FileHandle handle) -> std::optional<std::string> {
            steps.push_back("flush " + open_.at(handle).replaced);
            if (fails("flush", open_.at(handle).replaced)) return "input/output error";
            return std::nullopt;
        };
        ops.close = [this](FileHandle handle) -> std::optional<std::string> {
            const std::string replaced = open_.at(handle).replaced;
            steps.push_back("close " + replaced);
            // The handle is released before the failure is decided, so a close that reports an
            // error still counts as closed, and closing again would throw.
            open_.erase(handle);
            if (fails("close", replaced)) return "disk quota exceeded";
            return std::nullopt;
        };
        ops.move = [this](const std::string& from, const std::string& to) -> std::optional<std::string> {
            steps.push_back("move " + to);
            if (fails("move", to)) return "device or resource busy";
            // The at() throws if the new file is missing. Old content under the target name is
            // overwritten, and erasing the source leaves one entry, as a rename does.
            files[to] = files.at(from);
            files.erase(from);
            return std::nullopt;
        };
        ops.remove = [this](const std::string& path) -> std::optional<std::string> {
            steps.push_back("remove " + path);
            if (fails("remove", path)) return "permission denied";
            files.erase(path);
            return std::nullopt;
        };
        ops.writeDirectly = [this](const std::string& path, std::string_view bytes) -> std::optional<std::string> {
            steps.push_back("direct " + path);
            // Unlike the other callbacks, which return the bare reason, this one returns the whole
            // message with the path in it. The /dev/full case below expects that text unchanged,
            // with no second prefix.
            if (fails("direct", path)) return "write " + path + ": broken pipe";
            devices[path] = bytes;
            return std::nullopt;
        };
        return ops;
    }

    // Every handle handed out was closed.
    bool allClosed() const { return open_.empty(); }

private:
    // The path is the new file that receives the bytes; replaced is the target it will be moved
    // to, used for step names and for matching failures.
    struct OpenFile {
        std::string path;
        std::string replaced;
    };

    // The ".new" form matters for "remove", which is given the new file's path: failingPath
    // "out/shop.yml" also matches "out/shop.yml.new". With failingStep left empty nothing fails,
    // since the callbacks pass non-empty step names.
    bool fails(const std::string& step, const std::string& path) const {
        return step == failingStep && (failingPath.empty() || failingPath == path ||
                                       failingPath + ".new" == path);
    }

    // Only counts up, so a closed handle is not given out again and a stale one finds no entry in
    // open_. The 0 returned by a failed create is never a real handle.
    FileHandle nextHandle_ = 3;
    std::map<FileHandle, OpenFile> open_;
};

// Of the two companions, oldFiles() contains only seccomp-web.json, so one set covers both
// replacing a file and creating one.
FileSet shopWithProfiles() {
    return {"out/shop.yml", "services: new\n", {{"seccomp-web.json", "{\"web\":2}\n"}, {"seccomp-db.json", "{\"db\":2}\n"}}};
}

// What was on disk before each export of these tests.
std::map<std::string, std::string> oldFiles() {
    return {{"out/shop.yml", "services: old\n"}, {"out/seccomp-web.json", "{\"web\":1}\n"}};
}

TEST(FileReplacement, EveryFileIsWrittenWholeBeforeAnyIsMovedTheMainFileLast) {
    FakeFileSystem fs;
    fs.files = oldFiles();
    FileSetOutcome outcome = replaceFilesWhole(shopWithProfiles(), fs.operations(), PathStyle::Posix);
    EXPECT_EQ(outcome.failure.has_value(), false);
    EXPECT_EQ(outcome.companionPaths, (std::vector<std::string>{"out/seccomp-web.json", "out/seccomp-db.json"}));
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"out/shop.yml", "services: new\n"},
                                                            {"out/seccomp-web.json", "{\"web\":2}\n"},
                                                            {"out/seccomp-db.json", "{\"db\":2}\n"}}));
    // The main file is prepared first but moved last. Each file is inspected just before its own
    // new file is created, and the first move waits until the third file is closed, because up to
    // then everything can still be undone.
    EXPECT_EQ(fs.steps, (std::vector<std::string>{
                            "inspect out/shop.yml",
                            "create out/shop.yml", "write out/shop.yml", "flush out/shop.yml", "close out/shop.yml",
                            "inspect out/seccomp-web.json", "create out/seccomp-web.json", "write out/seccomp-web.json",
                            "flush out/seccomp-web.json", "close out/seccomp-web.json",
                            "inspect out/seccomp-db.json", "create out/seccomp-db.json", "write out/seccomp-db.json",
                            "flush out/seccomp-db.json", "close out/seccomp-db.json",
                            "move out/seccomp-web.json", "move out/seccomp-db.json", "move out/shop.yml"}));
    EXPECT_TRUE(fs.allClosed());
}

// A failure at any step before the moves: every new file is gone, every old
// one as it was, and the error names the file as the user knows it.
TEST(FileReplacement, AFailureBeforeTheMovesLeavesEveryOldFileAsItWas) {
    struct Case {
        std::string step;
        std::string path;
        FileFailure failure;
    };
    // The expected texts use the user's terms, not the step names: a failed create reads "open",
    // and a failed flush reads "write". The paths never show the ".new" suffix.
    const Case cases[] = {
        {"create", "out/seccomp-web.json",
         {"out/seccomp-web.json", "open out/seccomp-web.json: no space left on device"}},
        {"write", "out/seccomp-db.json", {"out/seccomp-db.json", "write out/seccomp-db.json: no space left on device"}},
        {"write", "out/shop.yml", {"out/shop.yml", "write out/shop.yml: no space left on device"}},
        {"flush", "out/shop.yml", {"out/shop.yml", "write out/shop.yml: input/output error"}},
        {"close", "out/seccomp-web.json", {"out/seccomp-web.json", "close out/seccomp-web.json: disk quota exceeded"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step + " " + c.path);
        FakeFileSystem fs;
        fs.files = oldFiles();
        fs.failingStep = c.step;
        fs.failingPath = c.path;
        FileSetOutcome outcome = replaceFilesWhole(shopWithProfiles(), fs.operations(), PathStyle::Posix);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->path, c.failure.path);
        EXPECT_EQ(outcome.failure->error, c.failure.error);
        // Equality of the whole map proves three things at once: old contents are intact, no
        // ".new" file remains, and seccomp-db.json, absent before, was not created.
        EXPECT_EQ(fs.files, oldFiles());
        EXPECT_TRUE(fs.allClosed());
        for (const std::string& step : fs.steps) EXPECT_FALSE(step.starts_with("move")) << step;
    }
}

TEST(FileReplacement, AFileThatMayNotBeWrittenIsRefusedBeforeAnythingIsCreated) {
    for (const std::string refused : {"out/shop.yml", "out/seccomp-db.json"}) {
        FakeFileSystem fs;
        fs.files = oldFiles();
        fs.refused = {refused};
        FileSetOutcome outcome = replaceFilesWhole(shopWithProfiles(), fs.operations(), PathStyle::Posix);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->error, "open " + refused + ": permission denied");
        EXPECT_EQ(fs.files, oldFiles());
        // Only a refused main file stops the run at its first step. A companion is inspected after
        // the main file's new file is written, so in that pass more steps are recorded and only
        // the final files are compared.
        if (refused == "out/shop.yml") {
            EXPECT_EQ(fs.steps, std::vector<std::string>{"inspect out/shop.yml"});
        }
    }
}

// Moves cannot be taken back: those done stay, the main file (last) keeps
// its old content, and the new files not moved are removed.
TEST(FileReplacement, AFailedMoveOfTheSecondFileRemovesTheRest) {
    FakeFileSystem fs;
    fs.files = oldFiles();
    fs.failingStep = "move";
    fs.failingPath = "out/seccomp-db.json";
    FileSetOutcome outcome = replaceFilesWhole(shopWithProfiles(), fs.operations(), PathStyle::Posix);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->path, "out/seccomp-db.json");
    EXPECT_EQ(outcome.failure->error, "rename out/seccomp-db.json: device or resource busy");
    // seccomp-web.json was moved first and keeps its new content. seccomp-db.json had no old
    // version, so after its failed move it is absent.
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"out/shop.yml", "services: old\n"},
                                                            {"out/seccomp-web.json", "{\"web\":2}\n"}}));
    // Cleanup starts with the file whose move failed and ends with the main file, following the
    // order of the moves.
    EXPECT_EQ(std::vector<std::string>(fs.steps.end() - 3, fs.steps.end()),
              (std::vector<std::string>{"move out/seccomp-db.json", "remove out/seccomp-db.json.new",
                                        "remove out/shop.yml.new"}));
}

// A new file that cannot be removed does not stop the others being removed,
// and the first failure stays the one reported.
TEST(FileReplacement, AFailedCleanupKeepsTheFirstError) {
    FakeFileSystem fs;
    fs.files = oldFiles();
    fs.failingStep = "write";
    fs.failingPath = "out/seccomp-db.json";
    FileOperations ops = fs.operations();
    std::vector<std::string> removed;
    // Replaces only the remove callback; the planted write failure still comes from the fake. It
    // refuses the first removal asked for, which shows whether the later ones are still attempted.
    ops.remove = [&](const std::string& path) -> std::optional<std::string> {
        removed.push_back(path);
        if (path == "out/shop.yml.new") return "permission denied";
        fs.files.erase(path);
        return std::nullopt;
    };
    FileSetOutcome outcome = replaceFilesWhole(shopWithProfiles(), ops, PathStyle::Posix);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->error, "write out/seccomp-db.json: no space left on device");
    // Here the new files are removed in the order they were created, main file first. The one
    // whose write failed is included, since it already existed by then.
    EXPECT_EQ(removed, (std::vector<std::string>{"out/shop.yml.new", "out/seccomp-web.json.new",
                                                 "out/seccomp-db.json.new"}));
    EXPECT_EQ(fs.files.count("out/seccomp-web.json.new") + fs.files.count("out/seccomp-db.json.new"), 0u);
    EXPECT_EQ(fs.files.at("out/shop.yml"), "services: old\n");
}

// The link stays; the file it leads to gets the new content.
TEST(FileReplacement, ALinkIsKeptAndTheFileItLeadsToReplaced) {
    FakeFileSystem fs;
    fs.files = {{"elsewhere/real.yml", "old\n"}};
    fs.links = {{"shop.yml", "elsewhere/real.yml"}};
    FileSetOutcome outcome = replaceFilesWhole({"shop.yml", "new\n", {}}, fs.operations(), PathStyle::Posix);
    EXPECT_FALSE(outcome.failure);
    // The link is kept outside files, so a single entry under the real path shows that no regular
    // file was made under the link's name.
    EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"elsewhere/real.yml", "new\n"}}));
}

// A device is written directly, after the companions are in place, which go
// to the current folder.
TEST(FileReplacement, ADeviceIsWrittenDirectlyAndItsCompanionsGoToTheCurrentFolder) {
    // Both names are devices because the fake lists them, not because of their spelling. The
    // companion path has no folder part, so "/dev/stdout" does not put the profile in /dev.
    for (const std::string device : {"/dev/stdout", "CON"}) {
        FakeFileSystem fs;
        fs.devices = {{device, ""}};
        FileSet set{device, "services: {}\n", {{"seccomp-web.json", "{}\n"}}};
        FileSetOutcome outcome = replaceFilesWhole(set, fs.operations(), PathStyle::Windows);
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.companionPaths, std::vector<std::string>{"seccomp-web.json"});
        EXPECT_EQ(fs.devices[device], "services: {}\n");
        EXPECT_EQ(fs.files, (std::map<std::string, std::string>{{"seccomp-web.json", "{}\n"}}));
        EXPECT_EQ(fs.steps.back(), "direct " + device);
    }

    FakeFileSystem fs;
    fs.devices = {{"/dev/full", ""}};
    // failingPath stays empty, so the direct write fails whatever path it is given.
    fs.failingStep = "direct";
    FileSetOutcome outcome = replaceFilesWhole({"/dev/full", "x\n", {}}, fs.operations(), PathStyle::Posix);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->path, "/dev/full");
    EXPECT_EQ(outcome.failure->error, "write /dev/full: broken pipe");
}

TEST(FileReplacement, CompanionsAreNamedInTheMainFilesFolderByItsStyle) {
    // A folder part gets the style's own separator, so "C:out/shop.yml" leads to
    // "C:out\\seccomp-web.json". "C:shop.yml" gets none, because "C:\\" would mean the root of the
    // drive instead of its current folder.
    for (const auto& [style, path, companion] :
         {std::tuple{PathStyle::Windows, "C:out/shop.yml", "C:out\\seccomp-web.json"},
          std::tuple{PathStyle::Windows, "C:shop.yml", "C:seccomp-web.json"},
          std::tuple{PathStyle::Posix, "shop.yml", "seccomp-web.json"}}) {
        FakeFileSystem fs;
        FileSetOutcome outcome = replaceFilesWhole({path, "x\n", {{"seccomp-web.json", "{}\n"}}}, fs.operations(), style);
        EXPECT_FALSE(outcome.failure);
        EXPECT_EQ(outcome.companionPaths, std::vector<std::string>{companion});
        // Indexing adds an empty entry for a missing name, so a companion written elsewhere shows
        // up as a content mismatch.
        EXPECT_EQ(fs.files[companion], "{}\n");
    }
}

}  // namespace
}  // namespace platform
