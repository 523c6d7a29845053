#include "compose_check.h"

#include <gtest/gtest.h>

#include "process_runner.h"

namespace e2e {

void expectComposeReadsBack(const std::filesystem::path& file, const std::string& expectationJson) {
    constexpr int notInstalled = 77;
    ProcessSpec spec;
    spec.program = "/usr/bin/python3";
    spec.argv = {"python3", CHECK_COMPOSE_SCRIPT, file.string(), expectationJson};
    spec.environment = {"PATH=/usr/bin:/bin"};
    spec.workingDirectory = file.parent_path().string();
    ProcessResult result = runToCompletion(spec);
    if (result.exitStatus == notInstalled) GTEST_SKIP() << "docker-compose is not installed";
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
}

}  // namespace e2e
