#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "docker/docker_client.h"
#include "platform/lookup.h"
#include "test_support.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace {

using testing_windows::readVariable;

using testing_windows::fsPath;

const std::string kNotFound = "exec: \"docker\": executable file not found in %PATH%";
const std::string kRefused =
    "exec: \"docker\": cannot run executable found relative to current directory";


void setVariable(const wchar_t* name, const std::optional<std::string>& value) {
    if (value) {
        SetEnvironmentVariableW(name, platform::wideFromUtf8(*value).c_str());
    } else {
        SetEnvironmentVariableW(name, nullptr);
    }
}

// Each test sets the three variables and the current directory as it needs;
// the process's own are put back afterwards.
class ExecutableLookup : public testing::Test {
protected:
    void SetUp() override {
        for (const wchar_t* name : kVariables) saved_.push_back(readVariable(name));
        savedDirectory_ = std::filesystem::current_path();
        setVariable(L"PATH", std::nullopt);
        setVariable(L"PATHEXT", std::nullopt);
        setVariable(L"NoDefaultCurrentDirectoryInExePath", std::nullopt);
        enter(folder("elsewhere"));
    }

    void TearDown() override {
        std::filesystem::current_path(savedDirectory_);
        for (size_t i = 0; i < saved_.size(); ++i) {
            SetEnvironmentVariableW(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }

    // A folder in the sandbox, created on first use.
    std::string folder(const std::string& name) {
        std::string path = root_.file(name);
        std::filesystem::create_directories(fsPath(path));
        return path;
    }

    std::string placeFile(const std::string& directory, const std::string& name,
                          const std::string& content = "stand-in\r\n") {
        std::string path = directory + "\\" + name;
        EXPECT_TRUE(testing_windows::writeBytes(path, content));
        return path;
    }

    void enter(const std::string& directory) { std::filesystem::current_path(fsPath(directory)); }

    static constexpr const wchar_t* kVariables[] = {L"PATH", L"PATHEXT",
                                                     L"NoDefaultCurrentDirectoryInExePath"};
    testing_windows::TemporaryDirectory root_;

private:
    std::vector<std::optional<std::wstring>> saved_;
    std::filesystem::path savedDirectory_;
};

TEST_F(ExecutableLookup, FoundThroughPath) {
    const std::string bin = folder("bin");
    const std::string docker = placeFile(bin, "docker.exe");
    setVariable(L"PATH", folder("empty") + ";" + bin);
    platform::LookupResult found = platform::findExecutable("docker");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.path, docker);
}

TEST_F(ExecutableLookup, NonAsciiFolderOnPath) {
    const std::string bin = folder("\xc3\xbc" "ber \xe6\x97\xa5");
    const std::string docker = placeFile(bin, "docker.exe");
    setVariable(L"PATH", bin);
    EXPECT_EQ(platform::findExecutable("docker").path, docker);
}

// PATH and the current directory come from the system as UTF-16 and go back
// to it for every probe; a folder whose name holds a lone surrogate must be
// the folder probed, not one with U+FFFD in its name.
TEST_F(ExecutableLookup, FolderWithALoneSurrogateIsSearched) {
    const std::string bin = root_.file("lone\xed\xb0\x80");
    if (!CreateDirectoryW(platform::wideFromUtf8(bin).c_str(), nullptr)) {
        GTEST_SKIP() << "this system refuses folder names with a lone surrogate: "
                     << platform::systemMessage(GetLastError());
    }
    const std::string docker = placeFile(bin, "docker.exe");
    enter(bin);
    SetEnvironmentVariableW(L"PATH", platform::wideFromUtf8(bin).c_str());
    platform::LookupResult found = platform::findExecutable("docker");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.path, docker);
}

TEST_F(ExecutableLookup, NothingAnywhere) {
    setVariable(L"PATH", folder("bin"));
    EXPECT_EQ(platform::findExecutable("docker").error, kNotFound);
}

TEST_F(ExecutableLookup, OnlyInCurrentDirectoryIsRefused) {
    const std::string here = folder("here");
    placeFile(here, "docker.exe");
    enter(here);
    setVariable(L"PATH", folder("bin"));
    EXPECT_EQ(platform::findExecutable("docker").error, kRefused);
}

class CurrentDirectorySwitch : public ExecutableLookup,
                               public testing::WithParamInterface<const char*> {};

// The variable works by being there: an empty value switches the probe off too.
TEST_P(CurrentDirectorySwitch, CurrentDirectoryIsNotProbed) {
    const std::string here = folder("here");
    placeFile(here, "docker.exe");
    enter(here);
    setVariable(L"PATH", folder("bin"));
    setVariable(L"NoDefaultCurrentDirectoryInExePath", std::string(GetParam()));
    EXPECT_EQ(platform::findExecutable("docker").error, kNotFound);
}

INSTANTIATE_TEST_SUITE_P(Values, CurrentDirectorySwitch, testing::Values("", "1"));

TEST_F(ExecutableLookup, SameFileInCurrentDirectoryAndOnPathIsTaken) {
    const std::string bin = folder("bin");
    const std::string docker = placeFile(bin, "docker.exe");
    enter(bin);
    // Spelled differently, so only the file identity can tell it is the same.
    setVariable(L"PATH", root_.path() + "\\elsewhere\\..\\bin");
    platform::LookupResult found = platform::findExecutable("docker");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.path, root_.path() + "\\elsewhere\\..\\bin\\docker.exe");
}

TEST_F(ExecutableLookup, DifferentFileInCurrentDirectoryIsRefused) {
    placeFile(folder("bin"), "docker.exe", "one\r\n");
    const std::string here = folder("here");
    placeFile(here, "docker.exe", "another\r\n");
    enter(here);
    setVariable(L"PATH", folder("bin"));
    EXPECT_EQ(platform::findExecutable("docker").error, kRefused);
}

TEST_F(ExecutableLookup, RelativePathEntryIsRefused) {
    const std::string here = folder("here");
    placeFile(folder("here\\tools"), "docker.exe");
    enter(here);
    setVariable(L"NoDefaultCurrentDirectoryInExePath", std::string());
    setVariable(L"PATH", "tools");
    EXPECT_EQ(platform::findExecutable("docker").error, kRefused);
}

TEST_F(ExecutableLookup, FolderNamedLikeTheProgramIsPassedOver) {
    const std::string decoy = folder("decoy");
    folder("decoy\\docker.exe");
    const std::string bin = folder("bin");
    const std::string docker = placeFile(bin, "docker.exe");
    setVariable(L"PATH", decoy + ";" + bin);
    EXPECT_EQ(platform::findExecutable("docker").path, docker);
}

TEST_F(ExecutableLookup, QuotedPathEntryMayHoldASemicolon) {
    const std::string bin = folder("semi;colon");
    const std::string docker = placeFile(bin, "docker.exe");
    setVariable(L"PATH", "\"" + bin + "\"");
    EXPECT_EQ(platform::findExecutable("docker").path, docker);
}

struct ExtensionCase {
    const char* name;
    std::optional<std::string> pathExt;
    std::vector<std::string> files;
    std::string expected;  // file name found in the folder
};

class PathExtensions : public ExecutableLookup,
                       public testing::WithParamInterface<ExtensionCase> {};

TEST_P(PathExtensions, FirstListedExtensionThatExistsWins) {
    const std::string bin = folder("bin");
    for (const std::string& file : GetParam().files) placeFile(bin, file);
    setVariable(L"PATH", bin);
    setVariable(L"PATHEXT", GetParam().pathExt);
    platform::LookupResult found = platform::findExecutable("docker");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.path, bin + "\\" + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, PathExtensions,
    testing::Values(
        ExtensionCase{"unsetPrefersExe", std::nullopt, {"docker.bat", "docker.exe"}, "docker.exe"},
        ExtensionCase{"unsetFindsBat", std::nullopt, {"docker.cmd", "docker.bat"}, "docker.bat"},
        ExtensionCase{"emptyIsUnset", std::string(), {"docker.cmd"}, "docker.cmd"},
        ExtensionCase{"upperCaseInItsOrder", std::string(".CMD;.BAT;.EXE"),
                      {"docker.exe", "docker.bat", "docker.cmd"}, "docker.cmd"},
        ExtensionCase{"lowerCaseWithoutDots", std::string("bat;exe"), {"docker.exe", "docker.bat"},
                      "docker.bat"},
        ExtensionCase{"separatorsOnlyTryTheBareName", std::string(";;;"), {"docker.exe", "docker"},
                      "docker"}),
    [](const testing::TestParamInfo<ExtensionCase>& info) { return std::string(info.param.name); });

// A folder whose candidates the system cannot answer for, and its answer.
// (A device will not do: it answers "bad device type", which counts as
// absent, as it does for a share.)
struct UnexaminableFolder {
    std::string folder;
    DWORD error;
};

std::optional<UnexaminableFolder> findUnexaminableFolder() {
    std::string linkChain = "Z:";
    for (int link = 0; link < 25; ++link) linkChain += "\\proc\\self\\root";
    const std::string standIns[] = {
        // Only the system account may look inside (Windows).
        "C:\\System Volume Information",
        // More links than the host follows in one path (Wine on Linux, which
        // shows the host's root as Z:).
        linkChain,
    };
    for (const std::string& folder : standIns) {
        if (GetFileAttributesW(platform::wideFromUtf8(folder + "\\docker.com").c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        const DWORD error = GetLastError();
        if (!platform::namesNothing(error)) return UnexaminableFolder{folder, error};
    }
    return std::nullopt;  // none of the stand-ins is one here
}

// A candidate that the system cannot answer for is not taken as absent: the
// search would otherwise go on to a later folder that the plain search never
// reaches.
TEST_F(ExecutableLookup, CandidateThatCannotBeExaminedIsReported) {
    const std::string bin = folder("bin");
    placeFile(bin, "docker.exe");
    const std::optional<UnexaminableFolder> unexaminable = findUnexaminableFolder();
    if (!unexaminable) GTEST_SKIP() << "no folder here that cannot be examined";
    const std::string candidate = unexaminable->folder + "\\docker.com";

    setVariable(L"PATH", unexaminable->folder + ";" + bin);
    platform::LookupResult found = platform::findExecutable("docker");
    EXPECT_EQ(found.error,
              "exec: \"docker\": cannot examine " + candidate + ": " + platform::systemMessage(unexaminable->error));
    EXPECT_EQ(found.path, "");
}

// A device stands in for a share that answers "bad device type": the folder
// is as absent as a missing one, and the search goes on.
TEST_F(ExecutableLookup, FolderAnsweringBadDeviceTypeIsPassedOver) {
    const std::string bin = folder("bin");
    const std::string docker = placeFile(bin, "docker.exe");
    const std::string device = "\\\\.\\NUL";
    if (GetFileAttributesW(platform::wideFromUtf8(device + "\\docker.com").c_str()) != INVALID_FILE_ATTRIBUTES ||
        GetLastError() != ERROR_BAD_DEV_TYPE) {
        GTEST_SKIP() << "the device does not answer bad device type here";
    }
    setVariable(L"PATH", device + ";" + bin);
    platform::LookupResult found = platform::findExecutable("docker");
    EXPECT_EQ(found.error, std::nullopt);
    EXPECT_EQ(found.path, docker);
}

TEST_F(ExecutableLookup, BatchFileFoundThroughPathextRuns) {
    const std::string bin = folder("bin");
    placeFile(bin, "docker.bat", "@echo off\r\necho c1 web nginx shop\r\n");
    setVariable(L"PATH", bin);
    setVariable(L"PATHEXT", std::string(".COM;.EXE;.BAT;.CMD"));
    platform::RunResult result = docker::runDocker({"ps", "--format", "{{.ID}}"});
    EXPECT_EQ(result.error, std::nullopt);
    EXPECT_EQ(result.output, "c1 web nginx shop\r\n");
}

// With a dot or blank after .BAT in PATHEXT the lookup names docker.bat as
// "docker.bat." or "docker.bat ", which the system opens as docker.bat; the
// run must still go through the interpreter and its rules.
TEST_F(ExecutableLookup, BatchFileFoundThroughAPathextEntryWithATrailingDotOrBlank) {
    const std::string bin = folder("bin");
    const std::string marker = bin + "\\ran.txt";
    placeFile(bin, "docker.bat", "@echo off\r\necho ran > \"" + marker + "\"\r\necho c1 web nginx shop\r\n");
    setVariable(L"PATH", bin);
    for (const char* pathExt : {".COM;.EXE;.BAT.;.CMD", ".COM;.EXE;.BAT ;.CMD"}) {
        SCOPED_TRACE(pathExt);
        setVariable(L"PATHEXT", std::string(pathExt));
        const platform::LookupResult found = platform::findExecutable("docker");
        ASSERT_EQ(found.error, std::nullopt);

        platform::RunResult refused = docker::runDocker({"inspect", "%PATH%"});
        EXPECT_EQ(refused.error.value_or("<none>"),
                  "fork/exec " + found.path + ": argument not safe for a batch file: %PATH%");
        EXPECT_FALSE(std::filesystem::exists(fsPath(marker)));

        platform::RunResult listed = docker::runDocker({"ps"});
        EXPECT_EQ(listed.error, std::nullopt);
        EXPECT_EQ(listed.output, "c1 web nginx shop\r\n");
        std::filesystem::remove(fsPath(marker));
    }
}

TEST_F(ExecutableLookup, LookupFailureStartsNothing) {
    setVariable(L"PATH", folder("bin"));
    platform::RunResult result = docker::runDocker({"ps"});
    EXPECT_EQ(result.error, kNotFound);
    EXPECT_EQ(result.output, "");
}

}  // namespace
