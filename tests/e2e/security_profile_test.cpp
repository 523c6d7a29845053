// Custom seccomp profiles, which docker reports inline, written beside the
// compose file for compose to read, and named on standard output.

#include <gtest/gtest.h>

#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"

namespace e2e {
namespace {

// Exports a project of two services, a worker with an inline custom profile and a web service with
// the plain word unconfined, and checks the compose file together with the profile file written
// for it. SetUp() scripts the same containers for each test, and the tests differ in the -o path
// they pass. The results are compared with the shared texts `file` and `profile`, so a change to
// the scripted containers has to be made there as well.
const std::string imageId = "sha256:" + std::string(64, 'c');

// The profile as docker prints it inside the JSON of HostConfig, and as the
// engine holds it (what the file must hold, with a line feed).
constexpr const char* profileInJson =
    R"({\"defaultAction\":\"SCMP_ACT_ERRNO\",\n  \"syscalls\":[{\"names\":[\"read\",\"write\"],)"
    R"(\"action\":\"SCMP_ACT_ALLOW\",\"comment\":\"$HOME \u003cok\u003e\"}]})";
constexpr const char* profile =
    "{\"defaultAction\":\"SCMP_ACT_ERRNO\",\n  \"syscalls\":[{\"names\":[\"read\",\"write\"],"
    "\"action\":\"SCMP_ACT_ALLOW\",\"comment\":\"$HOME <ok>\"}]}";

// Takes the options as the text of a JSON array and puts it into HostConfig unescaped. The two
// spaces before the 0 enclose an empty restart policy name; closing them up would shift the fields
// after it.
std::string inspection(const std::string& securityOptions) {
    return R"([] {} [] {}  0 null "default" "app:1" ")" + imageId + R"(" {} {"SecurityOpt":)" + securityOptions +
           "}\n";
}

class SecurityProfileTest : public ExportTest {
protected:
    void SetUp() override {
        sandbox.givePs("c1 app-worker-1 app:1 app\nc2 app-web-1 app:1 app\n");
        // The profile is already escaped for JSON, so it can stand inside the quoted option as it
        // is. The second option checks that other security options survive beside a profile and
        // keep their place.
        sandbox.giveInspect("c1", inspection(R"(["seccomp=)" + std::string(profileInJson) +
                                             R"(","no-new-privileges:true"])"));
        // A word instead of a profile: it stays in the compose file as it is and gets no file of
        // its own.
        sandbox.giveInspect("c2", inspection(R"(["seccomp=unconfined"])"));
        sandbox.giveImageConfig(imageId, "{}");
    }

    // The reference is relative, so the same text holds for each output path where the profile
    // keeps its usual name.
    static constexpr const char* file =
        "services:\n"
        "  app-web-1:\n    container_name: app-web-1\n    image: app:1\n    security_opt:\n    - seccomp=unconfined\n"
        "  app-worker-1:\n    container_name: app-worker-1\n    image: app:1\n    security_opt:\n"
        "    - seccomp=./seccomp-app-worker-1.json\n    - no-new-privileges:true\n";

    // Compose is expected to give the profile's content where the file gives its path, so the
    // profile is escaped once more to fit into a JSON string: {"names" becomes {\"names\". Quotes,
    // backslashes and line feeds are handled; another control character in the profile would make
    // this JSON invalid.
    static std::string expectation() {
        std::string escaped;
        for (char c : std::string(profile)) {
            if (c == '"' || c == '\\') escaped += '\\';
            escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return R"({"app-web-1": {"image": "app:1", "own": {"container_name": "app-web-1",)"
               R"( "security_opt": ["seccomp=unconfined"]}},)"
               R"( "app-worker-1": {"image": "app:1", "own": {"container_name": "app-worker-1",)"
               R"( "security_opt": ["seccomp=)" + escaped + R"(", "no-new-privileges:true"]}}})";
    }
};

TEST_F(SecurityProfileTest, TheProfileGoesBesideTheFileAndIsNamed) {
    fs::create_directory(sandbox.work() / "out");
    // The second run meets the files of the first and has to replace them under the same names,
    // with the same output.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "new files" : "over the first export's files");
        ProcessResult result = sandbox.run({"-s", "app", "-o", "out/app.yml"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "seccomp profile of service app-worker-1 written to out/seccomp-app-worker-1.json\n" +
                                  successLine("app", "out/app.yml"));
        EXPECT_EQ(readFile(sandbox.work() / "out" / "app.yml"), file);
        EXPECT_EQ(readFile(sandbox.work() / "out" / "seccomp-app-worker-1.json"), std::string(profile) + "\n");
        // Lists the whole folder, so a leftover temporary file or a second copy of the profile
        // fails the test. Sorting is needed because directory_iterator gives the entries in no
        // fixed order.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(sandbox.work() / "out")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"app.yml", "seccomp-app-worker-1.json"}));
    }
    expectComposeReadsBack(sandbox.work() / "out" / "app.yml", expectation());
}

// The output names no folder, an absolute one or a device: the profile goes
// to the folder compose is run from, named as the folder was given.
TEST_F(SecurityProfileTest, ThePathNamesTheFolderAsTheUserGaveIt) {
    // Without a folder in the path, the profile is named without a leading ./ on standard output,
    // although the compose file refers to it with one.
    ProcessResult result = sandbox.run({"-s", "app", "-o", "app.yml"});
    EXPECT_EQ(result.out, "seccomp profile of service app-worker-1 written to seccomp-app-worker-1.json\n" +
                              successLine("app", "app.yml"));
    EXPECT_EQ(readFile(sandbox.work() / "seccomp-app-worker-1.json"), std::string(profile) + "\n");

    const std::string absolute = (sandbox.work() / "abs").string();
    fs::create_directory(absolute);
    // The doubled slash tells the two messages apart: the profile's path has a single slash, while
    // the success line repeats the path exactly as given.
    result = sandbox.run({"-s", "app", "-o", absolute + "//app.yml"});
    EXPECT_EQ(result.out, "seccomp profile of service app-worker-1 written to " + absolute +
                              "/seccomp-app-worker-1.json\n" + successLine("app", absolute + "//app.yml"));
    EXPECT_EQ(readFile(fs::path(absolute) / "seccomp-app-worker-1.json"), std::string(profile) + "\n");

    // The first export left a profile here. With it removed, the one read at the end can only come
    // from the run below.
    fs::remove(sandbox.work() / "seccomp-app-worker-1.json");
    // The compose file itself goes to standard output, ahead of both messages.
    result = sandbox.run({"-s", "app", "-o", "/dev/stdout"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, std::string(file) +
                              "seccomp profile of service app-worker-1 written to seccomp-app-worker-1.json\n" +
                              successLine("app", "/dev/stdout"));
    EXPECT_EQ(readFile(sandbox.work() / "seccomp-app-worker-1.json"), std::string(profile) + "\n");
}

// An output named as the profile would be: both files stay whole.
TEST_F(SecurityProfileTest, TheOutputNeverTakesAProfilesPlace) {
    // The compose file keeps the name the user asked for, and the profile moves to another one,
    // which the message has to give.
    ProcessResult result = sandbox.run({"-s", "app", "-o", "seccomp-app-worker-1.json"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "seccomp profile of service app-worker-1 written to seccomp-_1.json\n" +
                              successLine("app", "seccomp-app-worker-1.json"));
    // Only the reference changes: ./seccomp-app-worker-1.json becomes ./seccomp-_1.json. If `file`
    // stopped holding the old name, find() would return npos and replace() would throw
    // std::out_of_range.
    std::string renamed = file;
    renamed.replace(renamed.find("seccomp-app-worker-1.json"), std::string("seccomp-app-worker-1.json").size(),
                    "seccomp-_1.json");
    EXPECT_EQ(readFile(sandbox.work() / "seccomp-app-worker-1.json"), renamed);
    EXPECT_EQ(readFile(sandbox.work() / "seccomp-_1.json"), std::string(profile) + "\n");
}

}  // namespace
}  // namespace e2e
