/*
 * Runs the program in a sandbox with a scripted docker and checks how several containers are
 * inspected in one docker run, and when single runs replace or follow it. Every test gives its
 * listing and inspection replies before the run, then reads back the recorded docker calls. The
 * first test holds the results steady while docker's behaviour varies; the later ones pin the
 * exact runs, the splitting of long ID lists and the dropping of an ID that cannot be an argument.
 * Calls are compared as whole argument lists, so the order of IDs counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "call_log.h"
#include "compose_check.h"
#include "expectations.h"
#include "export_fixture.h"

namespace e2e {
namespace {

// However docker answers an inspection of several containers at once (as
// asked, ignoring the ID prefix, or refusing), the run must end exactly as
// if each container had been inspected on its own.
TEST(BatchedInspectionTest, ResultsDoNotDependOnHowDockerAnswersABatch) {
    for (const char* behaviour : {"", "inspect-ignores-id-prefix", "inspect-refuses-batch"}) {
        SCOPED_TRACE(behaviour);
        Sandbox sandbox;
        // The empty name is the plain case: no switch is set and docker answers the batch as
        // asked.
        if (*behaviour) sandbox.setSwitch(behaviour);
        // The line "bad" has a single field, so it must end as a warning and never reach an
        // inspection; the ID check at the end expects just c1, c2 and c3.
        sandbox.givePs(
            "c1 web nginx app\n"
            "bad\n"
            "c2 db postgres app\n"
            "c3 cache redis app\n");
        sandbox.giveInspect("c1", R"(["ROLE=web"] {"app_default":{}} [] {} always)" "\n");
        // The reply has usable text but status 1. The status decides: db must be missing from the
        // exported file, though its line could be parsed.
        sandbox.giveInspect("c2", R"(["ROLE=db"] {"app_default":{}} [] {} always)" "\n", 1);
        sandbox.giveInspect("c3", R"(["ROLE=cache"] {} [] {"6379/tcp":[{"HostIp":"","HostPort":"6379"}]} no)" "\n");
        // A full ID here is 2 + 62 = 64 characters, docker's own length, and starts with the short
        // ID of the listing.
        sandbox.giveFullId("c1", std::string("c1") + std::string(62, 'a'));
        sandbox.giveFullId("c3", std::string("c3") + std::string(62, 'b'));

        ProcessResult result = sandbox.run({"-s", "app", "-o", "out.yml"});
        EXPECT_EQ(result.exitStatus, 0);
        // The whole of stderr is compared, so falling back from a batch to single runs must not
        // log anything itself, and c2 is reported once however often it was asked about.
        EXPECT_EQ(withoutTimestamps(result.err),
                  "TIME Warning: Skipping incomplete line: bad\n"
                  "TIME Warning: Error inspecting container c2: exit status 1\n");
        EXPECT_EQ(result.out, successLine("app", "out.yml"));
        // ASSERT ends the test here when there is no file, before readFile is called on it.
        ASSERT_TRUE(fs::exists(sandbox.work() / "out.yml"));
        // Services come out in name order, so cache precedes web although c1 is listed first. The
        // restart value "no" must stay quoted, since many YAML readers take a bare no for a
        // boolean.
        EXPECT_EQ(readFile(sandbox.work() / "out.yml"),
                  "networks:\n"
                  "  app_default:\n"
                  "    external: true\n"
                  "services:\n"
                  "  cache:\n"
                  "    environment:\n"
                  "    - ROLE=cache\n"
                  "    image: redis\n"
                  "    ports:\n"
                  "    - 6379:6379\n"
                  "    restart: \"no\"\n"
                  "  web:\n"
                  "    environment:\n"
                  "    - ROLE=web\n"
                  "    image: nginx\n"
                  "    networks:\n"
                  "    - app_default\n"
                  "    restart: always\n");
        expectComposeReadsBack(sandbox.work() / "out.yml", R"({
            "cache": {"image": "redis", "environment": ["ROLE=cache"],
                      "ports": [{"port": "6379/tcp", "host_port": "6379"}], "restart": "no"},
            "web": {"image": "nginx", "environment": ["ROLE=web"], "networks": ["app_default"],
                    "restart": "always"}})");
        auto calls = sandbox.dockerCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], psCall());
        // inspectedIds drops repeats, so a batch followed by single runs gives the same list as
        // three single runs. That lets one expectation serve all the behaviours.
        EXPECT_EQ(inspectedIds(calls), (std::vector<std::string>{"c1", "c2", "c3"}));
    }
}

// The arguments as the call log holds them, without the program name: singleInspect("c2") gives
// inspect, --format, the template and c2.
std::vector<std::string> singleInspect(const std::string& id) {
    return {"inspect", "--format", std::string(inspectionTemplate), id};
}

// Each ID stays an argument of its own after the template, in the order given, so three IDs make a
// call of 3 + 3 = 6 arguments.
std::vector<std::string> batchedInspect(const std::vector<std::string>& ids) {
    std::vector<std::string> call = {"inspect", "--format", batchInspectionTemplate()};
    call.insert(call.end(), ids.begin(), ids.end());
    return call;
}

// The exact docker runs: one batch for everything, then a run of its own for
// each container the batch could not give, and nothing more.
TEST(BatchedInspectionTest, RunsDockerOnceForAllAndAgainOnlyForWhatTheBatchMissed) {
    // A docker behaviour and the inspect runs it must lead to, in order; the listing call is added
    // in the loop.
    struct Case {
        const char* behaviour;
        DockerCalls expectedInspections;
    };
    // In the plain case c1 and c3 are taken from the batch even though c2 made it fail, so c2
    // alone is asked again. In the other two nothing from the batch can be used, and all three are
    // asked again in listing order.
    const Case cases[] = {
        {"", {batchedInspect({"c1", "c2", "c3"}), singleInspect("c2")}},
        {"inspect-ignores-id-prefix",
         {batchedInspect({"c1", "c2", "c3"}), singleInspect("c1"), singleInspect("c2"), singleInspect("c3")}},
        {"inspect-refuses-batch",
         {batchedInspect({"c1", "c2", "c3"}), singleInspect("c1"), singleInspect("c2"), singleInspect("c3")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Sandbox sandbox;
        if (*c.behaviour) sandbox.setSwitch(c.behaviour);
        sandbox.givePs("c1 web nginx app\nc2 db postgres app\nc3 cache redis app\n");
        sandbox.giveInspect("c1", "[] {} [] {} always\n");
        sandbox.giveInspect("c2", "[] {} [] {} always\n", 1);
        sandbox.giveInspect("c3", "[] {} [] {} always\n");

        // Without -s the program just lists the stacks, yet it inspects the containers all the
        // same.
        ProcessResult result = sandbox.run({});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(withoutTimestamps(result.err), "TIME Warning: Error inspecting container c2: exit status 1\n");

        // Comparing the full log, listing first, also proves that no further docker run follows.
        DockerCalls expected = {psCall()};
        expected.insert(expected.end(), c.expectedInspections.begin(), c.expectedInspections.end());
        EXPECT_EQ(sandbox.dockerCalls(), expected);
    }
}

// podman exits 125, not 1, when an ID of the batch is gone: the lines it
// printed are used all the same.
TEST(BatchedInspectionTest, APodmanBatchMissingAContainerIsUsedForTheOthers) {
    Sandbox sandbox;
    sandbox.setSwitch("plays-podman");
    // The space before each line feed leaves an empty last field. It must not become part of the
    // stack name, or -s app would find nothing.
    sandbox.givePs("c1 web nginx app \nc2 db postgres app \nc3 cache redis app \n");
    sandbox.giveInspect("c1", "[] {} [] {} always\n");
    sandbox.giveInspect("c2", "", 125);
    sandbox.giveInspect("c3", "[] {} [] {} always\n");

    ProcessResult result = sandbox.run({"-s", "app", "-o", "out.yml"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(withoutTimestamps(result.err), "TIME Warning: Error inspecting container c2: exit status 125\n");
    EXPECT_EQ(readFile(sandbox.work() / "out.yml"),
              "services:\n"
              "  cache:\n"
              "    image: redis\n"
              "    restart: always\n"
              "  web:\n"
              "    image: nginx\n"
              "    restart: always\n");
    // The first listing form is refused and the second answers. After that the batch counts
    // despite its failure, so c2 is the one container asked about again.
    EXPECT_EQ(sandbox.dockerCalls(),
              (DockerCalls{psCall(), labelIndexPsCall(), batchedInspect({"c1", "c2", "c3"}), singleInspect("c2")}));
}

TEST(BatchedInspectionTest, OneContainerIsInspectedOnItsOwn) {
    Sandbox sandbox;
    sandbox.givePs("c1 web nginx app\n");
    sandbox.giveInspect("c1", "[] {} [] {} always\n");
    EXPECT_EQ(sandbox.run({}).exitStatus, 0);
    // A batch holding one ID would give the same result but fail here, because the template
    // differs.
    EXPECT_EQ(sandbox.dockerCalls(), (DockerCalls{psCall(), singleInspect("c1")}));
}

// Long IDs make the command line overflow one run, so the batch is split
// into as few runs as fit, in listing order.
TEST(BatchedInspectionTest, SplitsIdsAcrossRunsWhenTheyDoNotFit) {
    Sandbox sandbox;
    std::string ps;
    std::vector<std::string> ids;
    for (int i = 0; i < 200; ++i) {
        // The number and dash keep the IDs distinct, and no ID is the start of another: 1-ff...
        // and 11-ff... already differ at the second character.
        std::string id = std::to_string(i) + "-" + std::string(200, 'f');
        ids.push_back(id);
        ps += id + " svc" + std::to_string(i) + " img app\n";
        sandbox.giveInspect(id, "[] {} [] {} always\n");
    }
    sandbox.givePs(ps);

    ProcessResult result = sandbox.run({});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "Available stacks or Docker Compose projects to export:\n- app\n");

    DockerCalls calls = sandbox.dockerCalls();
    // The listing and at least two inspect runs; the loop below would prove little if the IDs had
    // all gone into one.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], psCall());
    std::vector<std::string> batchedIds;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        // at(2) throws on a call that is too short, so begin() + 3 further down stays within the
        // list.
        EXPECT_EQ(calls[i].at(2), batchInspectionTemplate());
        // Each argument counts one more than its size, for the NUL that ends it: "inspect" counts
        // 8. The 200 IDs alone come to 40,890 this way, more than one run may hold and less than
        // two may.
        std::size_t length = 0;
        for (const auto& argument : calls[i]) length += argument.size() + 1;
        EXPECT_LT(length, 32000u);
        batchedIds.insert(batchedIds.end(), calls[i].begin() + 3, calls[i].end());
    }
    // Joined in call order, the runs must give back the listing: no ID lost, repeated or moved at
    // the point of the split.
    EXPECT_EQ(batchedIds, ids);
    EXPECT_EQ(calls.size(), 3u);  // 200 IDs of about 200 characters take two runs
}

// docker's listing is outside input: an ID in it with a NUL byte cannot be
// handed to any program. Cut at the NUL it would name another container
// (here c, whose entry stands for what docker would resolve it to), so it
// is never passed on, in a batch or alone, and the others are inspected as
// if it were not listed.
TEST(BatchedInspectionTest, AListedIdWithANulByteIsNeverPassedOn) {
    using namespace std::string_literals;
    // The s suffix keeps all 6 characters. Built from a plain literal, the string would end at the
    // NUL and be just "c".
    const std::string badId = "c\0evil"s;
    const std::string webImage = "sha256:" + std::string(64, 'a');
    const std::string dbImage = "sha256:" + std::string(64, 'b');
    // One inspection line with the given environment entry and image ID. The two spaces before 0
    // leave the restart field empty, which is why the expected services have no restart key.
    auto inspection = [](const std::string& env, const std::string& image) {
        return "[\"" + env + R"("] {} [] {}  0 null "default" "app:1" ")" + image + R"(" {"Cmd":["serve"]} {})" "\n";
    };
    // A listing with the bad ID in it, the complete docker log it must lead to, the exact file,
    // and what compose must read from that file.
    struct Case {
        const char* description;
        std::string ps;
        DockerCalls calls;
        std::string file;
        std::string expectation;
    };
    const std::string webService = "  shop-web-1:\n    container_name: shop-web-1\n    environment:\n    - ROLE=web\n"
                                   "    image: nginx:1.25\n";
    const std::string dbService = "  shop-db-1:\n    container_name: shop-db-1\n    environment:\n    - ROLE=db\n"
                                  "    image: postgres:16\n";
    // The bad ID is left out before the form of the run is chosen: two good IDs remaining make a
    // batch, while one remaining gets the single form.
    const Case cases[] = {
        {"between two others",
         "a1 shop-web-1 nginx:1.25 shop\n" + badId + " shop-worker-1 worker:1 shop\nb2 shop-db-1 postgres:16 shop\n",
         {psCall(), batchInspectCall({"a1", "b2"}), imageInspectCall({webImage, dbImage})},
         "services:\n" + dbService + webService,
         R"({"shop-db-1": {"image": "postgres:16", "environment": ["ROLE=db"], "own": {"container_name": "shop-db-1"}},
             "shop-web-1": {"image": "nginx:1.25", "environment": ["ROLE=web"],
                            "own": {"container_name": "shop-web-1"}}})"},
        {"beside one other", "a1 shop-web-1 nginx:1.25 shop\n" + badId + " shop-worker-1 worker:1 shop\n",
         {psCall(), singleInspectCall("a1"), imageInspectCall({webImage})}, "services:\n" + webService,
         R"({"shop-web-1": {"image": "nginx:1.25", "environment": ["ROLE=web"],
                            "own": {"container_name": "shop-web-1"}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        Sandbox sandbox;
        sandbox.givePs(c.ps);
        sandbox.giveInspect("a1", inspection("ROLE=web", webImage));
        sandbox.giveInspect("b2", inspection("ROLE=db", dbImage));
        // Were the ID cut at the NUL, this reply would succeed and bring SECRET=decoy into the
        // export, so the mistake would show up in the file as well as in the log.
        sandbox.giveInspect("c", inspection("SECRET=decoy", webImage));
        sandbox.giveFullId("c", "c" + std::string(63, 'c'));
        sandbox.giveImageConfig(webImage, R"({"Cmd":["serve"]})");
        sandbox.giveImageConfig(dbImage, R"({"Cmd":["serve"]})");

        ProcessResult result = sandbox.run({"-s", "shop", "-o", "out.yml"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, successLine("shop", "out.yml"));
        // badId is a std::string, so the expected warning holds the NUL and the text after it; the
        // program must print the ID whole.
        EXPECT_EQ(withoutTimestamps(result.err), "TIME Warning: Error inspecting container " + badId + ": fork/exec " +
                                                     (sandbox.bin() / "docker").string() +
                                                     ": argument holds a NUL byte\n");

        DockerCalls calls = sandbox.dockerCalls();
        EXPECT_EQ(calls, c.calls);
        for (const auto& call : calls) {
            for (const std::string& argument : call) {
                // The first check catches an ID cut at the NUL, the second one passed on with the
                // NUL still inside.
                EXPECT_NE(argument, "c");
                EXPECT_EQ(argument.find('\0'), std::string::npos) << test_support::encodeCall(call);
            }
        }

        const std::string file = readFile(sandbox.work() / "out.yml");
        EXPECT_EQ(file, c.file);
        EXPECT_EQ(file.find("decoy"), std::string::npos);
        expectComposeReadsBack(sandbox.work() / "out.yml", c.expectation);
    }
}

}  // namespace
}  // namespace e2e
