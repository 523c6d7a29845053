#include <gtest/gtest.h>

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
        if (*behaviour) sandbox.setSwitch(behaviour);
        sandbox.givePs(
            "c1 web nginx app\n"
            "bad\n"
            "c2 db postgres app\n"
            "c3 cache redis app\n");
        sandbox.giveInspect("c1", R"(["ROLE=web"] {"app_default":{}} [] {} always)" "\n");
        sandbox.giveInspect("c2", R"(["ROLE=db"] {"app_default":{}} [] {} always)" "\n", 1);
        sandbox.giveInspect("c3", R"(["ROLE=cache"] {} [] {"6379/tcp":[{"HostIp":"","HostPort":"6379"}]} no)" "\n");
        sandbox.giveFullId("c1", std::string("c1") + std::string(62, 'a'));
        sandbox.giveFullId("c3", std::string("c3") + std::string(62, 'b'));

        ProcessResult result = sandbox.run({"-s", "app", "-o", "out.yml"});
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(withoutTimestamps(result.err),
                  "TIME Warning: Skipping incomplete line: bad\n"
                  "TIME Warning: Error inspecting container c2: exit status 1\n");
        EXPECT_EQ(result.out, successLine("app", "out.yml"));
        ASSERT_TRUE(fs::exists(sandbox.work() / "out.yml"));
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
        EXPECT_EQ(inspectedIds(calls), (std::vector<std::string>{"c1", "c2", "c3"}));
    }
}

}  // namespace
}  // namespace e2e
