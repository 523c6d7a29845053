/*
 * Passes the command line, program name included, and the system environment to cli::run, whose
 * result becomes the exit code.
 */
#include <string>
#include <vector>

#include "cli/run.h"
#include "cli/system.h"

#ifdef _WIN32
#include "cli/arguments_windows.h"

int wmain(int argc, wchar_t** argv) {
    return cli::run(cli::argumentsFromWide(argc, argv), cli::systemEnvironment());
}
#else
int main(int argc, char** argv) {
    return cli::run(std::vector<std::string>(argv, argv + argc), cli::systemEnvironment());
}
#endif
