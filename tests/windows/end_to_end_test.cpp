// The built stackshot.exe against the replaying docker, for what only the
// Windows build does: the wide command line, the lookup through PATH and the
// current directory, argument quoting towards docker, non-ASCII output paths,
// untouched bytes on redirected streams and the Windows error texts. The
// portable behaviour is covered by the other suites.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "call_log.h"
#include "fixture_file.h"
#include "inspection_fixtures.h"
#include "pinned_templates.h"
#include "test_support.h"
#include "tool_runner.h"
#include "platform/system_message.h"
#include "platform/utf16.h"

namespace {

using testing_windows::kInspectionTemplate;
using testing_windows::kListingTemplate;

using testing_windows::readVariable;

using testing_windows::fsPath;
using testing_windows::readBytes;
using testing_windows::ToolRun;
using testing_windows::writeBytes;

using test_support::shopInspection;

// Every variable the fixture touches has to be listed here, because SetUp saves and TearDown
// restores by walking this list. A test that changed one not named here would pass its value on to
// the tests that run after it in the same process.
const wchar_t* const kVariables[] = {L"PATH", L"PATHEXT", L"NoDefaultCurrentDirectoryInExePath",
                                     L"FAKE_DOCKER_SCENARIO"};


// "YYYY/MM/DD HH:MM:SS " followed by the message and one line feed.
void expectLogLine(const std::string& line, const std::string& message) {
    // Guards the substr(20) below, which throws on a shorter string. A failed ASSERT in this
    // helper returns from the helper alone; the calling test goes on.
    ASSERT_GE(line.size(), 20u) << line;
    const std::string stamp = line.substr(0, 20);
    for (size_t i = 0; i < stamp.size(); ++i) {
        // The literal is a mask as long as the stamp: '0' accepts any digit, any other character
        // must match itself. Index 4 wants '/', index 10 the blank between date and time, index 19
        // the blank before the message. Only the shape is checked, so a month of 99 would pass.
        const char expected = "0000/00/00 00:00:00 "[i];
        if (expected == '0') {
            EXPECT_TRUE(stamp[i] >= '0' && stamp[i] <= '9') << line;
        } else {
            EXPECT_EQ(stamp[i], expected) << line;
        }
    }
    // The whole rest is compared, so a second log line or a missing line feed fails here too.
    EXPECT_EQ(line.substr(20), message + "\n");
}

// A sandbox: bin\docker.exe is the fake docker, scenario\ its canned answers,
// work\ the tool's current directory. PATH holds bin alone.
class EndToEnd : public testing::Test {
protected:
    // The old values are saved before anything is changed. The settings go into the test process's
    // own environment, so the tests depend on the tool, and the docker it starts, inheriting them.
    void SetUp() override {
        for (const wchar_t* name : kVariables) saved_.push_back(readVariable(name));
        std::filesystem::create_directories(fsPath(bin()));
        std::filesystem::create_directories(fsPath(scenario()));
        std::filesystem::create_directories(fsPath(work()));
        installDocker(bin());
        setVariable(L"PATH", bin());
        setVariable(L"FAKE_DOCKER_SCENARIO", scenario());
        // A null value removes the variable instead of setting it to empty. Both would otherwise
        // come from the machine running the tests and could change how a program name is looked
        // up.
        SetEnvironmentVariableW(L"PATHEXT", nullptr);
        SetEnvironmentVariableW(L"NoDefaultCurrentDirectoryInExePath", nullptr);
    }

    // Variables that were unset before are removed again rather than left empty. The loop runs
    // over saved_, not kVariables, so it restores just what SetUp got round to saving.
    void TearDown() override {
        for (size_t i = 0; i < saved_.size(); ++i) {
            SetEnvironmentVariableW(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }

    std::string bin() const { return root_.file("bin"); }
    std::string scenario() const { return root_.file("scenario"); }
    std::string work() const { return root_.file("work"); }

    static void setVariable(const wchar_t* name, const std::string& value) {
        SetEnvironmentVariableW(name, platform::wideFromUtf8(value).c_str());
    }

    // The copy takes the name the tool looks for, so the folder chosen here decides which lookup
    // can find it: bin() through PATH, work() through the current directory.
    static void installDocker(const std::string& directory) {
        std::filesystem::copy_file(fsPath(testing_windows::builtProgram(STACKSHOT_FAKE_DOCKER)),
                                   fsPath(directory + "\\docker.exe"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // Without a status no ps.status is written, but one left by an earlier call stays in place.
    // The status is text: "3" makes the tool report "exit status 3".
    void givePs(const std::string& output, const char* status = nullptr) {
        ASSERT_TRUE(writeBytes(scenario() + "\\ps.out", output));
        if (status) {
            ASSERT_TRUE(writeBytes(scenario() + "\\ps.status", status));
        }
    }

    // The ID becomes part of a file name, so it must be one Windows accepts.
    void giveInspect(const std::string& id, const std::string& output) {
        std::filesystem::create_directories(fsPath(scenario() + "\\inspect"));
        ASSERT_TRUE(writeBytes(scenario() + "\\inspect\\" + id + ".out", output));
    }

    void giveFullId(const std::string& id, const std::string& fullId) {
        std::filesystem::create_directories(fsPath(scenario() + "\\inspect"));
        ASSERT_TRUE(writeBytes(scenario() + "\\inspect\\" + id + ".id", fullId));
    }

    // imageId is "sha256:HEX"; the file is named by HEX.
    void giveImageConfig(const std::string& imageId, const std::string& configJson) {
        // For "sha256:abc" the colon is at 6, so substr(7) gives "abc" and the file is abc.json.
        // Without a colon, npos + 1 wraps to 0 and the whole text is used.
        std::filesystem::create_directories(fsPath(scenario() + "\\image"));
        ASSERT_TRUE(writeBytes(scenario() + "\\image\\" + imageId.substr(imageId.find(':') + 1) + ".json",
                               configJson));
    }

    // A scenario folder with nothing in it, calls.log included.
    void clearScenario() {
        // Removing the log matters when one test runs the tool several times: calls() would
        // otherwise return the earlier runs' calls as well.
        std::filesystem::remove_all(fsPath(scenario()));
        std::filesystem::create_directories(fsPath(scenario()));
    }

    // The tool runs with work() as its current directory, so relative output paths, and the
    // default docker-compose.yml, end up there.
    ToolRun stackshot(const std::vector<std::string>& args) {
        return testing_windows::runTool(testing_windows::builtProgram(STACKSHOT_TOOL), args, work(),
                                        root_.path());
    }

    // Gives one argument list per line of the log, in the order the calls were logged. Text after
    // the last line feed is ignored; for a log that does not exist, readBytes gives "<missing>",
    // which has no line feed, so the result is empty.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> result;
        const std::string log = readBytes(scenario() + "\\calls.log");
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
            // The view points into log, which outlives the loop. A line that does not decode fails
            // the test and is left out, so the calls after it move up by one index.
            std::optional<std::vector<std::string>> call =
                test_support::decodeCall(std::string_view(log).substr(start, end - start));
            EXPECT_TRUE(call) << log;
            if (call) result.push_back(*call);
        }
        return result;
    }

    testing_windows::TemporaryDirectory root_;

private:
    // saved_[i] holds the former value of kVariables[i]; nullopt means the variable was not set.
    std::vector<std::optional<std::wstring>> saved_;
};

TEST_F(EndToEnd, ListingSendsBothTemplatesToDockerUnchanged) {
    // One line ends in CR LF and the other in LF alone, and neither ending may become part of a
    // stack name. The quotes around the second name do belong to it. It is listed second but
    // expected first, as '"' (0x22) sorts before 's' (0x73).
    givePs("c1 shop-web-1 nginx:1.25 shop\r\nc2 db-1 postgres:16 \"quoted\"\n");
    giveInspect("c1", shopInspection);
    giveInspect("c2", "[] {} [] {} no\n");
    ToolRun run = stackshot({});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    // Line feeds only: the redirected stream gets the bytes as written.
    EXPECT_EQ(run.out, "Available stacks or Docker Compose projects to export:\n- \"quoted\"\n- shop\n");

    std::vector<std::vector<std::string>> made = calls();
    // One ps and at least one inspect. How many inspect calls follow is left open, so containers
    // may be inspected together or one by one.
    ASSERT_GE(made.size(), 2u);
    EXPECT_EQ(made[0], (std::vector<std::string>{"ps", "--format", kListingTemplate}));
    for (size_t i = 1; i < made.size(); ++i) {
        // The words "inspect" and "--format", the template and at least one ID.
        ASSERT_GE(made[i].size(), 4u);
        EXPECT_EQ(made[i][0], "inspect");
        EXPECT_EQ(made[i][1], "--format");
        const std::string& sent = made[i][2];
        ASSERT_GE(sent.size(), kInspectionTemplate.size());
        // Only the end of the format is compared, because the tool may put text of its own ahead
        // of the template. The size check before it keeps the start position from wrapping below
        // zero.
        EXPECT_EQ(sent.substr(sent.size() - kInspectionTemplate.size()), kInspectionTemplate);
    }
}

TEST_F(EndToEnd, ExportToNonAsciiPathGivenAsAWideArgument) {
    givePs("c1 shop-web-1 nginx:1.25 shop\n");
    giveInspect("c1", shopInspection);
    const std::string output = "\xc3\xbc" "ber-\xe6\x97\xa5\xe6\x9c\xac.yml";
    ToolRun run = stackshot({"-s", "shop", "-o", output});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "docker-compose.yml generated successfully for Docker Compose project 'shop' in " +
                           output + "\n");
    // Looks for the UTF-16 name directly. A name garbled by a conversion through the ANSI code
    // page would not be found.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(
        platform::wideFromUtf8(work()) + L"\\\u00fcber-\u65e5\u672c.yml")));
    EXPECT_EQ(readBytes(work() + "\\" + output), test_support::readFixture("shop_compose.yml"));
}

TEST_F(EndToEnd, NonAsciiStackNameMatchesDockerOutput) {
    givePs("c1 shop-web-1 nginx:1.25 sh\xc3\xb6p\n");
    giveInspect("c1", shopInspection);
    ToolRun listing = stackshot({});
    EXPECT_EQ(listing.out, "Available stacks or Docker Compose projects to export:\n- sh\xc3\xb6p\n");
    // The same name now arrives by two routes, as UTF-8 bytes in docker's output and as a UTF-16
    // command line argument. The stack is found only if both end up as the same text.
    ToolRun run = stackshot({"-s", "sh\xc3\xb6p"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(readBytes(work() + "\\docker-compose.yml"), test_support::readFixture("shop_compose.yml"));
}

TEST_F(EndToEnd, ExportOverALongerFileInTheCurrentDirectory) {
    givePs("c1 shop-web-1 nginx:1.25 shop\n");
    giveInspect("c1", shopInspection);
    // If the old file were written over without being cut, its remaining '#' bytes would follow
    // the new text and the comparison of the whole file would fail.
    ASSERT_TRUE(writeBytes(work() + "\\docker-compose.yml", std::string(5000, '#')));
    ToolRun run = stackshot({"-s", "shop"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(readBytes(work() + "\\docker-compose.yml"), test_support::readFixture("shop_compose.yml"));
}

TEST_F(EndToEnd, ExportToTheNullDevice) {
    givePs("c1 shop-web-1 nginx:1.25 shop\n");
    giveInspect("c1", shopInspection);
    // NUL is a device, so there is no file to read back; the exit code and the two streams are all
    // that can be checked.
    ToolRun run = stackshot({"-s", "shop", "-o", "NUL"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "docker-compose.yml generated successfully for Docker Compose project 'shop' in NUL\n");
}

TEST_F(EndToEnd, OutputPathNamingAFolder) {
    givePs("c1 shop-web-1 nginx:1.25 shop\n");
    giveInspect("c1", shopInspection);
    std::filesystem::create_directories(fsPath(work() + "\\out"));
    ToolRun run = stackshot({"-s", "shop", "-o", "out"});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "");
    // The message names the path as it was given, "out", not the full path, and its reason is
    // fixed text rather than a message from Windows.
    expectLogLine(run.err, "Error exporting Docker Compose project shop: error writing to file out: "
                           "open out: is a directory");
}

// docker's listing is outside input: an ID in it with a NUL byte cannot be
// part of a command line, which would end there. Cut at the NUL it would
// name another container (c, whose entry stands for what docker would
// resolve it to), so it is never passed on, and the others are inspected as
// if it were not listed.
TEST_F(EndToEnd, ListedIdWithANulByteIsNeverPassedOn) {
    // The length is needed: built from the literal alone, the string would stop at the NUL and be
    // just "c". The six bytes are c, NUL, e, v, i and l.
    const std::string badId("c\0evil", 6);
    const std::string webImage = "sha256:" + std::string(64, 'a');
    const std::string dbImage = "sha256:" + std::string(64, 'b');
    // Builds one inspection answer that differs only in its environment entry and image ID. The
    // line feed is a separate literal because a raw string would keep \n as two characters.
    auto inspection = [](const std::string& env, const std::string& image) {
        return "[\"" + env + R"("] {} [] {}  0 null "default" "app:1" ")" + image + R"(" {"Cmd":["serve"]} {})" "\n";
    };
    // The IDs must be given in the order they are listed, since whole calls are compared element
    // by element.
    auto inspectCall = [](const std::string& format, const std::vector<std::string>& ids) {
        std::vector<std::string> call = {"inspect", "--format", format};
        call.insert(call.end(), ids.begin(), ids.end());
        return call;
    };
    auto imageCall = [](const std::vector<std::string>& ids) {
        std::vector<std::string> call = {"image", "inspect", "--format",
                                         std::string(test_support::pinned::imageInspectionTemplate)};
        call.insert(call.end(), ids.begin(), ids.end());
        return call;
    };
    const std::vector<std::string> ps = {"ps", "--format", kListingTemplate};
    const std::string webService = "  shop-web-1:\n    container_name: shop-web-1\n    environment:\n    - ROLE=web\n"
                                   "    image: nginx:1.25\n";
    // The services are expected in the order of their names, shop-db-1 before shop-web-1, although
    // the listing has them the other way round.
    const std::string dbService = "  shop-db-1:\n    container_name: shop-db-1\n    environment:\n    - ROLE=db\n"
                                  "    image: postgres:16\n";
    struct Case {
        const char* description;
        std::string ps;
        std::vector<std::vector<std::string>> calls;
        std::string file;
    };
    // With two containers left, both IDs go into one call with the batch template; with one left,
    // the plain template is used. Both cases thus show that the refused ID does not count towards
    // that choice. Inside the initializers ps is the expected call declared above, not the member
    // of the same name.
    const Case cases[] = {
        {"between two others",
         "a1 shop-web-1 nginx:1.25 shop\n" + badId + " shop-worker-1 worker:1 shop\nb2 shop-db-1 postgres:16 shop\n",
         {ps, inspectCall(test_support::pinned::batchInspectionTemplate(), {"a1", "b2"}), imageCall({webImage, dbImage})},
         "services:\n" + dbService + webService},
        {"beside one other", "a1 shop-web-1 nginx:1.25 shop\n" + badId + " shop-worker-1 worker:1 shop\n",
         {ps, inspectCall(kInspectionTemplate, {"a1"}), imageCall({webImage})}, "services:\n" + webService},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        // Each case starts with an empty call log. The out.yml of the first case stays in work()
        // and is replaced by the second.
        clearScenario();
        givePs(c.ps);
        giveInspect("a1", inspection("ROLE=web", webImage));
        giveInspect("b2", inspection("ROLE=db", dbImage));
        giveInspect("c", inspection("SECRET=decoy", webImage));
        // 64 characters, the length of a full container ID.
        giveFullId("c", "c" + std::string(63, 'c'));
        // The image has the same Cmd as the containers, and the expected services hold no command
        // line.
        giveImageConfig(webImage, R"({"Cmd":["serve"]})");
        giveImageConfig(dbImage, R"({"Cmd":["serve"]})");

        ToolRun run = stackshot({"-s", "shop", "-o", "out.yml"});
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.out, "docker-compose.yml generated successfully for Docker Compose project 'shop' in out.yml\n");
        // Refusing one container is only a warning, so the export still exits with 0. The ID is
        // expected with its NUL and the bytes behind it; std::string compares past the NUL.
        expectLogLine(run.err, "Warning: Error inspecting container " + badId + ": fork/exec " + bin() +
                                   "\\docker.exe: argument holds a NUL byte");

        std::vector<std::vector<std::string>> made = calls();
        EXPECT_EQ(made, c.calls);
        // The comparison above already covers this; the loops point at the single argument when it
        // fails.
        for (const auto& call : made) {
            for (const std::string& argument : call) {
                EXPECT_NE(argument, "c");
                EXPECT_EQ(argument.find('\0'), std::string::npos) << test_support::encodeCall(call);
            }
        }
        const std::string file = readBytes(work() + "\\out.yml");
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(file.find("decoy"), std::string::npos);
    }
}

// The names in a folder, as the system gives them: UTF-16 unit for unit.
std::vector<std::wstring> namesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    // A folder that cannot be searched gives the same empty result as one without entries.
    if (search == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already delivered the first entry, so the body runs before the next one
    // is asked for. The system promises no order, so callers expecting several names sort them.
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// Takes the UTF-16 path as it is, for names that have no valid UTF-8 form. A file that cannot be
// opened gives the same "<missing>" text that readBytes gives.
std::string readWide(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

// Whether this system takes a file name holding a lone surrogate: Windows
// does, Wine refuses it as not found.
bool systemTakesLoneSurrogates(const std::wstring& folder) {
    const std::wstring probe = folder + L"\\probe\xD800.txt";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The file was opened without sharing, so it has to be closed before it can be deleted.
    // Deleting it also keeps CREATE_NEW working for a later probe in the same folder.
    CloseHandle(file);
    DeleteFileW(probe.c_str());
    return true;
}

// -o holding a lone surrogate: the tool carries it as WTF-8 (ED A0 80) and
// asks the system for exactly that name, never for one with U+FFFD.
TEST_F(EndToEnd, OutputNameWithALoneSurrogate) {
    givePs("c1 shop-web-1 nginx:1.25 shop\n");
    giveInspect("c1", shopInspection);
    const std::wstring folder = platform::wideFromUtf8(work());
    // Probed in the root folder, not in work(), so that the probe file cannot show up among the
    // names checked below.
    const bool takesThem = systemTakesLoneSurrogates(platform::wideFromUtf8(root_.path()));
    // ED A0 80 decodes by the three-byte rule to 0xD000 + (0x20 << 6) + 0 = 0xD800, a value strict
    // UTF-8 excludes.
    const std::string output = work() + "\\lone\xED\xA0\x80x.yml";
    ToolRun run = stackshot({"-s", "shop", "-o", output});
    const std::vector<std::wstring> names = namesIn(folder);
    for (const std::wstring& name : names) EXPECT_EQ(name.find(L'\xFFFD'), std::wstring::npos);
    if (takesThem) {
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "docker-compose.yml generated successfully for Docker Compose project 'shop' in " + output +
                               "\n");
        // Exactly one name: the temporary file the tool writes first must be gone as well.
        EXPECT_EQ(names, std::vector<std::wstring>{std::wstring(L"lone\xD800x.yml")});
        EXPECT_EQ(readWide(folder + L"\\lone\xD800x.yml"), test_support::readFixture("shop_compose.yml"));
    } else {
        // The name is free as far as the system says ("not found"); it is
        // refused only when the new file, written whole beside it, is moved
        // onto it, and that new file is gone again.
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.out, "");
        const std::string start = "Error exporting Docker Compose project shop: error writing to file " + output +
                                  ": rename " + output + ": ";
        ASSERT_GE(run.err.size(), 20u) << run.err;
        // Only the start is compared, as the system's own text for the failed rename follows it.
        // The count below then makes sure that it is a single line.
        EXPECT_TRUE(run.err.substr(20).starts_with(start)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(names.empty());
    }
}

// A worker with a custom seccomp profile, which docker prints inline.
constexpr const char* kProfile = "{\"defaultAction\":\"SCMP_ACT_ERRNO\"}";

// In the raw string each \" stays two characters, as JSON needs for quotes inside a string.
// Decoded, the part after "seccomp=" is exactly kProfile.
std::string workerInspection() {
    const std::string imageId = "sha256:" + std::string(64, 'c');
    return R"([] {} [] {}  0 null "default" "app:1" ")" + imageId +
           R"(" {} {"SecurityOpt":["seccomp={\"defaultAction\":\"SCMP_ACT_ERRNO\"}"]}})" "\n";
}

// The profile goes beside the file, named with the folder as given and '\'.
TEST_F(EndToEnd, ProfileBesideTheFile) {
    givePs("c1 app-worker-1 app:1 app\n");
    giveInspect("c1", workerInspection());
    std::filesystem::create_directories(fsPath(work() + "\\out"));
    // A relative path with either separator and an absolute one, all naming the same file. The
    // later rounds therefore also write over an existing file and profile.
    for (const std::string& output : {std::string("out\\app.yml"), std::string("out/app.yml"), work() + "\\out\\app.yml"}) {
        SCOPED_TRACE(output);
        ToolRun run = stackshot({"-s", "app", "-o", output});
        EXPECT_EQ(run.exitCode, 0u) << run.err;
        EXPECT_EQ(run.err, "");
        // Cuts off eight characters, the separator of either kind and "app.yml": "out/app.yml"
        // leaves "out".
        const std::string folder = output.substr(0, output.size() - std::string("/app.yml").size());
        EXPECT_EQ(run.out, "seccomp profile of service app-worker-1 written to " + folder +
                               "\\seccomp-app-worker-1.json\n"
                               "docker-compose.yml generated successfully for Docker Compose project 'app' in " +
                               output + "\n");
        EXPECT_EQ(readBytes(work() + "\\out\\seccomp-app-worker-1.json"), std::string(kProfile) + "\n");
        // Inside the compose file the profile is named relative to that file and with '/', however
        // the output path was spelled.
        EXPECT_NE(readBytes(work() + "\\out\\app.yml").find("    - seccomp=./seccomp-app-worker-1.json\n"),
                  std::string::npos);
    }

    // NUL has no folder: the profile goes to the current one.
    ToolRun run = stackshot({"-s", "app", "-o", "NUL"});
    EXPECT_EQ(run.exitCode, 0u) << run.err;
    EXPECT_EQ(run.out, "seccomp profile of service app-worker-1 written to seccomp-app-worker-1.json\n"
                       "docker-compose.yml generated successfully for Docker Compose project 'app' in NUL\n");
    EXPECT_EQ(readBytes(work() + "\\seccomp-app-worker-1.json"), std::string(kProfile) + "\n");
}

// A read-only compose file is refused, not replaced: it and the old profile
// keep their bytes, and nothing new is left beside them.
TEST_F(EndToEnd, ReadOnlyFileIsKeptWhole) {
    givePs("c1 app-worker-1 app:1 app\n");
    giveInspect("c1", workerInspection());
    const std::string file = work() + "\\docker-compose.yml";
    ASSERT_TRUE(writeBytes(file, "keep me\n"));
    ASSERT_TRUE(writeBytes(work() + "\\seccomp-app-worker-1.json", "{\"old\":1}\n"));
    ASSERT_TRUE(SetFileAttributesW(platform::wideFromUtf8(file).c_str(), FILE_ATTRIBUTE_READONLY));
    ToolRun run = stackshot({"-s", "app"});
    // Cleared straight after the run, because Windows refuses to delete a read-only file and the
    // folder could not be removed.
    SetFileAttributesW(platform::wideFromUtf8(file).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "");
    // The reason is Windows' own text and depends on the system's language, so it is fetched at
    // run time instead of being spelled out.
    expectLogLine(run.err, "Error exporting Docker Compose project app: error writing to file docker-compose.yml: "
                           "open docker-compose.yml: " + platform::systemMessage(ERROR_ACCESS_DENIED));
    EXPECT_EQ(readBytes(file), "keep me\n");
    EXPECT_EQ(readBytes(work() + "\\seccomp-app-worker-1.json"), "{\"old\":1}\n");
    std::vector<std::wstring> names = namesIn(platform::wideFromUtf8(work()));
    std::sort(names.begin(), names.end());
    // The listing would also show a temporary file left behind by the refused export.
    EXPECT_EQ(names, (std::vector<std::wstring>{L"docker-compose.yml", L"seccomp-app-worker-1.json"}));
}

TEST_F(EndToEnd, DockerMissingFromPath) {
    // This folder is never created. The docker in bin() still exists, but PATH no longer leads to
    // it.
    setVariable(L"PATH", root_.file("nowhere"));
    ToolRun run = stackshot({});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "");
    expectLogLine(run.err, "Error fetching container list: exec: \"docker\": executable file not "
                           "found in %PATH%");
}

TEST_F(EndToEnd, DockerOnlyInTheCurrentDirectoryIsRefused) {
    installDocker(work());
    setVariable(L"PATH", root_.file("nowhere"));
    ToolRun run = stackshot({});
    EXPECT_EQ(run.exitCode, 1u);
    // Not the "not found" text of the previous test: the program is noticed in the current
    // directory and refused.
    expectLogLine(run.err, "Error fetching container list: exec: \"docker\": cannot run executable "
                           "found relative to current directory");
    // The scenario variable is still set, so a docker that had been started would have left a log
    // there.
    EXPECT_EQ(readBytes(scenario() + "\\calls.log"), "<missing>");
}

TEST_F(EndToEnd, FailingDockerReportsItsExitStatus) {
    // The listing itself is well formed, so it is the status alone that makes the tool discard it.
    // The tool exits with 1 and names docker's 3 only in the message.
    givePs("c1 shop-web-1 nginx:1.25 shop\n", "3");
    ToolRun run = stackshot({});
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.out, "");
    expectLogLine(run.err, "Error fetching container list: exit status 3");
}

}  // namespace
