#include "compose_check.h"

#include <gtest/gtest.h>

#include <string_view>

#include "process_runner.h"

namespace e2e {

void expectComposeReadsBack(const std::filesystem::path& file, const std::string& expectationJson) {
    const ComposeCheck check{file, expectationJson, file.string()};
    expectComposeReadsBack(std::span(&check, 1));
}

// STACKSHOT_PYTHON3 and COMPOSE_CHECK_PATH (the folder docker-compose was
// found in, empty when it was not) come from the configure step.
void expectComposeReadsBack(std::span<const ComposeCheck> checks) {
    constexpr int notInstalled = 77;
    if (checks.empty()) return;
    if (std::string_view(COMPOSE_CHECK_PATH).empty()) GTEST_SKIP() << "docker-compose was not found at configure time";
    ProcessRequest request;
    request.program = STACKSHOT_PYTHON3;
    // argv[0] the full path too: Python finds its library from it.
    request.argv = {STACKSHOT_PYTHON3, CHECK_COMPOSE_SCRIPT};
    std::string legend;
    for (const ComposeCheck& check : checks) {
        request.argv.push_back(check.file.string());
        request.argv.push_back(check.expectationJson);
        legend += "  " + check.file.string() + ": " + check.description + "\n";
    }
    request.environment = {std::string("PATH=") + COMPOSE_CHECK_PATH};
    request.workingDirectory = checks.front().file.parent_path().string();
    ProcessResult result = runToCompletion(request);
    if (result.exitStatus == notInstalled) GTEST_SKIP() << "docker-compose or Python's jsonschema is not installed";
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err << "the files:\n" << legend;
}

}  // namespace e2e
