/*
 * Turns the arguments into one of three results: a listing of stacks, a refusal or an exported
 * compose file. Flags are parsed before docker is asked for anything, so help and usage errors
 * work without it. After that the containers are listed and grouped by stack key, and the
 * requested name picks the Driver method, whose return value becomes the exit status. Results go
 * to the console's out, while log lines and usage text go to err.
 */
#include "cli/run.h"

#include <utility>

#include "cli/flags.h"
#include "cli/log.h"
#include "cli/stacks.h"
#include "compose/export.h"
#include "docker/image_defaults.h"
#include "docker/listing.h"

namespace cli {
namespace {

// Finding no stacks and refusing a Swarm stack both count as success; exitFatal is for a failed
// listing, an unknown stack or a failed export.
constexpr int exitSuccess = 0;
constexpr int exitFatal = 1;
constexpr int exitUsage = 2;

// Holds the steps that need the console or docker; the int methods return the exit status, so a
// caller can return their result directly.
class Driver {
public:
    explicit Driver(const RunEnvironment& environment) : environment_(environment) {}

    void print(const std::string& text) const { environment_.console.out(text); }

    void log(const std::string& message) const {
        environment_.console.err(formatLogLine(environment_.localTimestamp(), message));
    }

    int fatal(const std::string& message) const {
        log(message);
        return exitFatal;
    }

    int listStacks(const Stacks& stacks) const {
        if (stacks.empty()) {
            print("No Docker Compose projects or Docker Swarm stacks found.\n");
            return exitSuccess;
        }
        std::string listing = "Available stacks or Docker Compose projects to export:\n";
        // Joined into one text first, because each call to out hands over a whole message.
        for (const auto& [stackKey, containers] : stacks) listing += "- " + stackKey + "\n";
        print(listing);
        return exitSuccess;
    }

    int refuseSwarmStack(const std::string& stackName) const {
        print("Warning: The stack '" + stackName +
              "' appears to be a Docker Swarm stack. Export functionality for Swarm stacks may "
              "not provide complete configurations.\n");
        print("Skipping export for Docker Swarm stacks. Please use `docker stack` commands "
              "directly for managing Swarm stacks.\n");
        return exitSuccess;
    }

    int exportStack(const std::string& stackName, const std::vector<docker::Container>& containers,
                    const std::string& outputFile) const {
        // Only an export needs to tell the containers' own settings from
        // their images'.
        docker::ImageDefaults imageDefaults =
            docker::readImageDefaults(environment_.runDocker, docker::imageIdsOf(containers));
        compose::ExportOutcome exported = compose::exportComposeProjectToComposeFile(
            containers, imageDefaults, outputFile, environment_.writeFiles);
        // Checked before anything is printed, so a failed export reports no written profile and no
        // success.
        if (exported.error) return fatal("Error exporting Docker Compose project " + stackName + ": " + *exported.error);
        for (const compose::WrittenProfile& profile : exported.profiles) {
            print("seccomp profile of service " + profile.service + " written to " + profile.path + "\n");
        }
        // The file name at the start is fixed text; the path written is the second placeholder.
        print("docker-compose.yml generated successfully for Docker Compose project '" + stackName +
              "' in " + outputFile + "\n");
        return exitSuccess;
    }

private:
    // A reference, not a copy: the environment must outlive the Driver.
    const RunEnvironment& environment_;
};

}  // namespace

int run(const std::vector<std::string>& args, const RunEnvironment& environment) {
    std::string programName = args.empty() ? std::string() : args[0];
    // With no arguments at all, begin() + 1 would step past the end, so the range starts at end()
    // and is empty. {"tool", "-o", "x"} gives {"-o", "x"}.
    std::vector<std::string> flagArgs(args.empty() ? args.end() : args.begin() + 1, args.end());

    ParsedCommandLine commandLine = parseCommandLine(flagArgs);
    switch (commandLine.outcome) {
        case ParsedCommandLine::Outcome::Help:
            environment.console.err(formatUsage(programName));
            return exitSuccess;
        case ParsedCommandLine::Outcome::Error:
            // Written straight to err, without the timestamp that log adds.
            environment.console.err(commandLine.error + "\n" + formatUsage(programName));
            return exitUsage;
        case ParsedCommandLine::Outcome::Run:
            break;
    }
    const Options& options = commandLine.options;

    Driver driver(environment);
    // Warnings are logged as they are reported and do not end the run; only listed.error does.
    docker::ListResult listed =
        docker::listContainers(environment.runDocker, [&](const std::string& warning) { driver.log(warning); });
    if (listed.error) return driver.fatal("Error fetching container list: " + *listed.error);

    // Moves the containers out, so listed.containers must not be used below.
    Stacks stacks = groupIntoStacks(std::move(listed.containers));
    if (options.stackName.empty()) return driver.listStacks(stacks);

    // The name must equal a key exactly, and containers without a key cannot be found here.
    auto stack = stacks.find(options.stackName);
    if (stack == stacks.end()) return driver.fatal("Stack or project '" + options.stackName + "' not found.");

    if (isDockerSwarmStack(stack->second)) return driver.refuseSwarmStack(options.stackName);
    return driver.exportStack(options.stackName, stack->second, options.outputFile);
}

}  // namespace cli
