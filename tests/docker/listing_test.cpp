/*
 * Runs listContainers against a ScriptedDocker that answers from prepared replies, and checks the
 * containers, the error, the warnings and the commands that were run. A listing starts with ps in
 * one template and, if that run fails, tries ps again with a second one; lines with at least three
 * fields are then inspected by ID. An incomplete line or a failed inspection costs a warning and
 * that one container, while an overlong line or the failure of both ps forms sets the error.
 * Replies have to be scripted before listWith is called, and the recorded calls are read after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "docker/inspection.h"
#include "docker/listing.h"
#include "inspection_fixtures.h"
#include "scripted_docker.h"

namespace docker {
namespace {

using test_support::ScriptedDocker;

// Answers every inspection with the same details, unless a container has its
// own answer. It refuses to inspect several containers at once, which keeps
// these tests on the one-run-per-container path (the batched one has its own
// tests).
ScriptedDocker makeDocker() {
    ScriptedDocker docker;
    docker.script.otherContainers = test_support::ScriptedContainer{{test_support::shopInspection}};
    docker.script.inspectRefusesBatches = true;
    return docker;
}

// Gathers what one listing gives: the containers and the error come from the returned result, the
// warnings from a callback during the run.
struct Listed {
    std::vector<Container> containers;
    std::optional<std::string> error;
    std::vector<std::string> warnings;
};

// Takes the docker by reference so that the caller can look at its recorded calls afterwards. The
// result is moved member by member into the struct that already holds the warnings, which keep the
// order in which they were reported.
Listed listWith(ScriptedDocker& docker) {
    Listed listed;
    ListResult result = listContainers(docker.runner(), [&](const std::string& message) {
        listed.warnings.push_back(message);
    });
    listed.containers = std::move(result.containers);
    listed.error = std::move(result.error);
    return listed;
}

// The fields a line decides: ID, name, image, project label, namespace label.
using LineFields = std::vector<std::string>;

// Leaves out the inspected details, so that the tables below need to state just what a line
// decides. A missing label shows as an empty text, which gives every container five fields.
std::vector<LineFields> summarise(const std::vector<Container>& containers) {
    std::vector<LineFields> summary;
    for (const Container& container : containers) {
        summary.push_back(
            {container.ID, container.Name, container.Image, container.ComposeProject, container.StackNamespace});
    }
    return summary;
}

TEST(ListContainers, AsksDockerPsWithTheTemplate) {
    ScriptedDocker docker = makeDocker();
    docker.givePs("c1 shop-web-1 nginx:1.25 shop\n");
    Listed listed = listWith(docker);

    // One container takes one ps and one inspect. A third call would mean that the second ps form
    // was tried although the first had worked.
    ASSERT_EQ(docker.calls().size(), 2u);
    EXPECT_EQ(docker.calls()[0], (std::vector<std::string>{"ps", "--format", listingTemplate}));
    // The comparison above uses the constant itself and would follow any edit to it; the fixed
    // length makes a change of its size show.
    EXPECT_EQ(std::strlen(listingTemplate), 109u);
    EXPECT_EQ(docker.calls()[1], (std::vector<std::string>{"inspect", "--format", inspectionTemplate, "c1"}));

    ASSERT_EQ(listed.containers.size(), 1u);
    const Container& container = listed.containers[0];
    EXPECT_EQ(container.ID, "c1");
    EXPECT_EQ(container.Name, "shop-web-1");
    EXPECT_EQ(container.Image, "nginx:1.25");
    EXPECT_EQ(container.ComposeProject, "shop");
    EXPECT_EQ(container.StackNamespace, "");
    // The details from here on come from shopInspection, the reply makeDocker gives for containers
    // without one of their own.
    EXPECT_EQ(container.Inspected.Env, std::vector<std::string>{"TZ=UTC"});
    EXPECT_EQ(container.Inspected.Networks, std::vector<NetworkEndpoint>{{"shop_default"}});
    EXPECT_EQ(container.Inspected.RestartPolicy, "always");
    EXPECT_EQ(listed.error, std::nullopt);
    EXPECT_TRUE(listed.warnings.empty());
}

// One row of the table below: the raw ps output, the fields expected of each kept line, and the
// full text of each warning.
struct LineCase {
    const char* description;
    std::string output;
    std::vector<LineFields> expected;
    std::vector<std::string> warnings;
};

// Fields are split at runs of white space, so an empty field in the middle vanishes. In "a b c  n"
// the project is empty, and n, the namespace, moves into its place and is read as the project.
TEST(ListContainers, ReadsLinesAndFieldsByPosition) {
    const std::string skip = "Warning: Skipping incomplete line: ";
    // The characters U+00A0 and U+3000 separate fields, but the single bytes 0xA0 and 0x85 do not,
    // as they are no characters on their own in UTF-8: that line counts as one field and is
    // skipped. One CR before the line feed is dropped, a second one stays and appears in the
    // warning. The literals with \xA0 and \x85 are cut into pieces because the b or c that follows
    // is a hex digit and would be read as part of the escape.
    const LineCase cases[] = {
        {"empty output", "", {}, {}},
        {"three fields", "a b c\n", {{"a", "b", "c", "", ""}}, {}},
        {"project label, CRLF", "a b c p\r\n", {{"a", "b", "c", "p", ""}}, {}},
        {"empty project lets the namespace slide", "a b c  n\n", {{"a", "b", "c", "n", ""}}, {}},
        {"extra fields ignored", "a b c p n x y\n", {{"a", "b", "c", "p", "n"}}, {}},
        {"two-word project", "a b c my shop\n", {{"a", "b", "c", "my", "shop"}}, {}},
        {"last line without a line feed", "a b c\nd e f", {{"a", "b", "c", "", ""}, {"d", "e", "f", "", ""}}, {}},
        {"tab and no-break space", "a\tb\u00A0c\n", {{"a", "b", "c", "", ""}}, {}},
        {"ideographic space", "a\u3000b\u3000c\u3000p\n", {{"a", "b", "c", "p", ""}}, {}},
        {"leading and trailing blanks", "  a b c  \n", {{"a", "b", "c", "", ""}}, {}},
        {"lone continuation bytes are not space", "a\xA0" "b\x85" "c\n", {}, {skip + "a\xA0" "b\x85" "c"}},
        {"invalid bytes stay in the field", "a\xFF b c\n", {{"a\xFF", "b", "c", "", ""}}, {}},
        {"too few fields, CRLF", "a b\r\n", {}, {skip + "a b"}},
        {"only one CR removed", "a b\r\r\n", {}, {skip + "a b\r"}},
        {"empty line", "\n", {}, {skip}},
        {"blank line", "   \n", {}, {skip + "   "}},
        {"repeated IDs are kept", "a b c\na b c\n", {{"a", "b", "c", "", ""}, {"a", "b", "c", "", ""}}, {}},
    };
    for (const LineCase& testCase : cases) {
        SCOPED_TRACE(testCase.description);
        // A fresh docker for each row keeps the calls of earlier rows out of the count below.
        ScriptedDocker docker = makeDocker();
        docker.givePs(testCase.output);
        Listed listed = listWith(docker);
        EXPECT_EQ(summarise(listed.containers), testCase.expected);
        EXPECT_EQ(listed.warnings, testCase.warnings);
        EXPECT_EQ(listed.error, std::nullopt);
        // Skipped lines are not inspected, and a repeated ID is inspected once per line: "a b c"
        // given twice makes two inspections.
        EXPECT_EQ(docker.singleInspectionIds().size(), testCase.expected.size());
    }
}

// The scripted reply holds nine values in a fixed order, separated by blanks: environment,
// networks, mounts, ports, restart policy, retry count, tmpfs, network mode and image. The first
// four, the tmpfs and the last two are JSON; the policy name is bare text.
TEST(ListContainers, KeepsEveryInspectedDetail) {
    ScriptedDocker docker = makeDocker();
    docker.givePs("c1 web app:1 shop\n");
    docker.giveInspect(
        "c1",
        "[\"A=1\"] {\"shop_default\":{\"Aliases\":[\"web\",\"c1\"]}} "
        "[{\"Type\":\"bind\",\"Source\":\"/h\",\"Destination\":\"/c\",\"RW\":true,\"Propagation\":\"rslave\"}] "
        "{\"80/tcp\":[{\"HostIp\":\"\",\"HostPort\":\"8080\"}]} on-failure 4 {\"/run\":\"\"} \"shop_default\" "
        "\"app:1@sha256:ab\"\n");
    Listed listed = listWith(docker);
    ASSERT_EQ(listed.containers.size(), 1u);

    Container expected;
    expected.ID = "c1";
    expected.Name = "web";
    expected.Image = "app:1";
    expected.ComposeProject = "shop";
    expected.Inspected.Env = {"A=1"};
    expected.Inspected.Networks = {{"shop_default", {"web", "c1"}}};
    // RW is true in the reply and the fifth value here is false, because the struct holds the
    // opposite sense. The empty second value has no counterpart in this reply.
    expected.Inspected.Mounts = {{"bind", "", "/h", "/c", false, "rslave"}};
    expected.Inspected.Ports = {{"80/tcp", "", "8080"}};
    expected.Inspected.RestartPolicy = "on-failure";
    expected.Inspected.MaximumRetryCount = 4;
    expected.Inspected.Tmpfs = {{"/run", ""}};
    expected.Inspected.NetworkMode = "shop_default";
    // The image of the configuration is kept beside the one from the ps line, so the digest here
    // does not replace "app:1" in Image.
    expected.Inspected.ConfigImage = "app:1@sha256:ab";
    EXPECT_EQ(listed.containers[0], expected);
}

// The container whose network another joins is named by its full ID; any
// listed line may be it, also one without a stack or whose inspection failed.
TEST(ListContainers, NamesTheListedContainerANetworkModeJoins) {
    // The listing has short IDs such as c1, while a network mode carries the full 64 characters,
    // built here as c1 and 62 times f. A listed container is found when its ID begins the full
    // one.
    ScriptedDocker docker = makeDocker();
    docker.givePs("c1 vpn img\nd2 gone img\ne3 side img shop\nf4 side2 img shop\ng5 side3 img shop\nh6 plain img shop\n");
    docker.giveInspect("d2", "", 1);
    // Builds a reply that is empty but for the network mode, with null for the tmpfs mounts.
    auto joining = [](const std::string& mode) { return "[] {} [] {} no 0 null \"" + mode + "\" \"img\"\n"; };
    docker.giveInspect("e3", joining("container:c1" + std::string(62, 'f')));
    docker.giveInspect("f4", joining("container:d2" + std::string(62, 'f')));
    // No listed ID begins with ff, so this container joins nothing that is listed.
    docker.giveInspect("g5", joining("container:ff" + std::string(62, 'f')));
    // Without the "container:" prefix the mode is not taken as a reference to a container,
    // although c1 is a listed ID.
    docker.giveInspect("h6", joining("c1"));
    Listed listed = listWith(docker);

    const std::string c1 = "c1" + std::string(62, 'f');
    const std::string d2 = "d2" + std::string(62, 'f');
    using Joined = std::map<std::string, ListedContainer>;
    std::map<std::string, Joined> joined;
    for (const Container& container : listed.containers) joined[container.Name] = container.JoinedContainers;
    // The outer key is the container's name; the inner map leads from the full ID to the listed ID
    // and name. The container called gone has no entry of its own, since its inspection failed,
    // yet side2 can still name it from its ps line.
    EXPECT_EQ(joined, (std::map<std::string, Joined>{{"vpn", {}},
                                                      {"side", {{c1, {"c1", "vpn"}}}},
                                                      {"side2", {{d2, {"d2", "gone"}}}},
                                                      {"side3", {}},
                                                      {"plain", {}}}));
}

// The failure of b1 in the middle must not end the run: c1 is inspected after it, and the listing
// as a whole reports no error.
TEST(ListContainers, SkipsAContainerWhoseInspectionFails) {
    ScriptedDocker docker = makeDocker();
    docker.givePs("a1 web img\nb1 db img\nc1 cache img\n");
    docker.giveInspect("b1", "", 1);
    Listed listed = listWith(docker);

    EXPECT_EQ(summarise(listed.containers),
              (std::vector<LineFields>{{"a1", "web", "img", "", ""}, {"c1", "cache", "img", "", ""}}));
    EXPECT_EQ(listed.warnings, std::vector<std::string>{"Warning: Error inspecting container b1: exit status 1"});
    EXPECT_EQ(docker.singleInspectionIds(), (std::vector<std::string>{"a1", "b1", "c1"}));
    EXPECT_EQ(listed.error, std::nullopt);
}

// Warnings about lines and warnings about inspections share one order, that of the ps output. The
// one for a1 therefore stands between those for x and y z, even though it arises from a different
// step.
TEST(ListContainers, WarnsInLineOrder) {
    ScriptedDocker docker = makeDocker();
    docker.givePs("x\na1 web img\ny z\nb1 db img\n");
    docker.giveInspect("a1", "nul {} [] {} no\n");
    Listed listed = listWith(docker);

    ASSERT_EQ(listed.warnings.size(), 3u);
    EXPECT_EQ(listed.warnings[0], "Warning: Skipping incomplete line: x");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // wording after "environment: " is left open.
    EXPECT_EQ(listed.warnings[1].rfind("Warning: Error inspecting container a1: unreadable docker inspect output: "
                                       "environment: ",
                                       0),
              0u)
        << listed.warnings[1];
    EXPECT_EQ(listed.warnings[2], "Warning: Skipping incomplete line: y z");
    EXPECT_EQ(summarise(listed.containers), (std::vector<LineFields>{{"b1", "db", "img", "", ""}}));
}

// A listing line of exactly `length` bytes with three fields.
std::string makeLineOfLength(std::size_t length) {
    // The ending " b c" takes four bytes, so a length of 65535 gives a first field of 65531. The
    // length must be at least 5: with 4 the first field is empty, and below that the unsigned
    // subtraction wraps around.
    return std::string(length - 4, 'x') + " b c";
}

// The limit counts the line without its line feed: 65535 bytes still pass, and the next test shows
// that 65536 do not.
TEST(ListContainers, AcceptsALineAtTheLimit) {
    ScriptedDocker docker = makeDocker();
    docker.givePs("a b c\n" + makeLineOfLength(65535) + "\n");
    Listed listed = listWith(docker);
    EXPECT_EQ(listed.error, std::nullopt);
    EXPECT_EQ(listed.containers.size(), 2u);
}

// The error comes together with what was read before it: the container a is kept and inspected and
// the warning for "d e" stands. Reading ends at the long line, so "f g h" is neither listed nor
// warned about.
TEST(ListContainers, StopsAtALineOverTheLimit) {
    ScriptedDocker docker = makeDocker();
    docker.givePs("a b c\nd e\n" + makeLineOfLength(65536) + "\nf g h\n");
    Listed listed = listWith(docker);
    EXPECT_EQ(listed.error, "reading docker ps output: token too long");
    EXPECT_EQ(summarise(listed.containers), (std::vector<LineFields>{{"a", "b", "c", "", ""}}));
    EXPECT_EQ(listed.warnings, std::vector<std::string>{"Warning: Skipping incomplete line: d e"});
    EXPECT_EQ(docker.singleInspectionIds(), std::vector<std::string>{"a"});
}

// The same reply is given to both ps forms. Lines printed by a run that failed are not used, so "a
// b c" must not appear as a container.
TEST(ListContainers, ReturnsTheErrorOfAFailedDockerPs) {
    struct FailedPs {
        test_support::DockerReply reply;
        std::string error;
    };
    const std::string notFound = "exec: \"docker\": executable file not found in $PATH";
    // The first docker ran and exited with 1; the second could not be started, and its message is
    // passed on unchanged even though the scripted exit status is 0.
    const FailedPs cases[] = {
        {{"a b c\n", 1}, "exit status 1"},
        {{"a b c\n", 0, std::nullopt, notFound}, notFound},
    };
    const std::vector<std::string> dockerForm = {"ps", "--format", listingTemplate};
    const std::vector<std::string> podmanForm = {"ps", "--format", labelIndexListingTemplate};
    for (const auto& [reply, error] : cases) {
        ScriptedDocker docker = makeDocker();
        docker.script.ps = reply;
        Listed listed = listWith(docker);
        EXPECT_EQ(listed.error, error);
        EXPECT_TRUE(listed.containers.empty());
        EXPECT_TRUE(listed.warnings.empty());
        // Both forms are tried in this order, and no inspection follows.
        EXPECT_EQ(docker.calls(), (std::vector<std::vector<std::string>>{dockerForm, podmanForm}));
    }
}

// Where docker is podman, its ps refuses the `.Label` function; the second
// form reads its labels by index, and its lines read as docker's do.
TEST(ListContainers, ListsWithTheSecondFormWhenTheFirstIsRefused) {
    ScriptedDocker docker = makeDocker();
    docker.script.playsPodman = true;
    // Empty labels leave their blanks behind: c1 has a project and no namespace, e3 has neither.
    // For d2 the project is empty, so app moves into its place, just as with the first form.
    docker.givePs("c1 shop-web-1 localhost/nginx:1.25 shop \nd2 app_db.1.x pg  app\ne3 lonely busybox  \n");
    Listed listed = listWith(docker);

    // The check guards the two indexed reads below. The inspections that follow are compared by ID
    // instead of by the total number of calls.
    ASSERT_GE(docker.calls().size(), 2u);
    EXPECT_EQ(docker.calls()[0], (std::vector<std::string>{"ps", "--format", listingTemplate}));
    EXPECT_EQ(docker.calls()[1], (std::vector<std::string>{"ps", "--format", labelIndexListingTemplate}));
    EXPECT_EQ(docker.singleInspectionIds(), (std::vector<std::string>{"c1", "d2", "e3"}));
    EXPECT_EQ(summarise(listed.containers),
              (std::vector<LineFields>{{"c1", "shop-web-1", "localhost/nginx:1.25", "shop", ""},
                                       {"d2", "app_db.1.x", "pg", "app", ""},
                                       {"e3", "lonely", "busybox", "", ""}}));
    EXPECT_EQ(listed.error, std::nullopt);
    EXPECT_TRUE(listed.warnings.empty());
}

// The first form's error wins because the second run is only a fallback: with exit statuses 125
// and 2 the caller sees "exit status 125". If the second form works, the first error is dropped,
// even when that run was killed.
TEST(ListContainers, ReportsTheFirstErrorWhenBothFormsFail) {
    const std::vector<std::string> dockerForm = {"ps", "--format", listingTemplate};
    const std::vector<std::string> podmanForm = {"ps", "--format", labelIndexListingTemplate};
    struct Case {
        const char* description;
        test_support::DockerReply first;
        test_support::DockerReply second;
        std::optional<std::string> error;
        std::vector<LineFields> listed;
    };
    const Case cases[] = {
        {"both exit with their own status", {"a b c\n", 125}, {"d e f\n", 2}, "exit status 125", {}},
        {"the second is killed", {"", 1}, {"", 0, 9}, "exit status 1", {}},
        {"the first is killed, the second works", {"", 0, 9}, {"a b c\n", 0}, std::nullopt, {{"a", "b", "c", "", ""}}},
        // The second form's lines are read, not the failed run's.
        {"the failed run printed lines", {"x y z\nu v w\n", 1}, {"a b c\n", 0}, std::nullopt,
         {{"a", "b", "c", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        ScriptedDocker docker = makeDocker();
        // Replies are tied to the full argument list here, so that the two ps forms can end
        // differently within one listing.
        docker.script.exactReplies = {{dockerForm, c.first}, {podmanForm, c.second}};
        Listed listed = listWith(docker);
        EXPECT_EQ(listed.error, c.error);
        EXPECT_EQ(summarise(listed.containers), c.listed);
        // Two ps runs, and one inspection for each listed container: 3 calls where one line was
        // read, 2 where both forms failed.
        EXPECT_EQ(docker.calls().size(), 2u + c.listed.size());
    }
}

}  // namespace
}  // namespace docker
