#include "compose_check.h"

#include <gtest/gtest.h>

#include "process_runner.h"

namespace e2e {

void expectComposeReadsBack(const std::filesystem::path& file, const std::string& expectationJson) {
    constexpr int notInstalled = 77;
    ProcessRequest request;
    request.program = "/usr/bin/python3";
    request.argv = {"python3", CHECK_COMPOSE_SCRIPT, file.string(), expectationJson};
    request.environment = {"PATH=/usr/bin:/bin"};
    request.workingDirectory = file.parent_path().string();
    ProcessResult result = runToCompletion(request);
    if (result.exitStatus == notInstalled) GTEST_SKIP() << "docker-compose is not installed";
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
}

}  // namespace e2e
