#pragma once

#include <string>
#include <vector>

namespace testing_windows {

struct ToolRun {
    unsigned long exitCode = 0;
    std::string out;
    std::string err;
};

// Runs program with args in workingDirectory, standard output and error each
// redirected to a file of scratchDirectory (so the tool sees redirected
// streams, and neither can fill up while the other is waited on). The child
// inherits this process's environment.
ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                const std::string& workingDirectory, const std::string& scratchDirectory);

}  // namespace testing_windows
