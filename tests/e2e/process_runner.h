#pragma once

#include <string>
#include <vector>

namespace e2e {

struct ProcessRequest {
    std::string program;               // path of the executable, no search
    std::vector<std::string> argv;     // argv[0] included
    std::vector<std::string> environment;  // "NAME=value" entries, nothing inherited
    std::string workingDirectory;
};

struct ProcessResult {
    std::string out;
    std::string err;
    int exitStatus = -1;  // -1 when the child did not exit normally
    int signal = 0;       // the signal that ended it, if one did
};

// Runs the program to its end with stdin on /dev/null, capturing stdout and
// stderr separately. A failure to start is reported in err with status -1.
ProcessResult runToCompletion(const ProcessRequest& request);

}  // namespace e2e
