#pragma once

#include <gtest/gtest.h>

#include <string>

#include "sandbox.h"

namespace e2e {

inline std::string successLine(const std::string& stack, const std::string& file) {
    return "docker-compose.yml generated successfully for Docker Compose project '" + stack + "' in " + file +
           "\n";
}

// Exports the stack to out.yml in the sandbox's working directory, expecting
// success, and returns the file.
inline std::string exportToFile(const Sandbox& sandbox, const std::string& stack) {
    ProcessResult result = sandbox.run({"-s", stack, "-o", "out.yml"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, successLine(stack, "out.yml"));
    const fs::path file = sandbox.work() / "out.yml";
    return fs::exists(file) ? readFile(file) : std::string("(no file written)");
}

class ExportTest : public ::testing::Test {
protected:
    // Exports the stack to out.yml, expecting success, and returns the file.
    std::string exportToFile(const std::string& stack) { return e2e::exportToFile(sandbox, stack); }

    fs::path outFile() const { return sandbox.work() / "out.yml"; }

    Sandbox sandbox;
};

}  // namespace e2e
