/*
 * Starts a program with posix_spawn, collects its stdout and stderr through two pipes and then
 * waits for it. The order matters: the parent closes its write ends first, drains both pipes until
 * they end, and calls waitpid last, since a child stuck on a full pipe would never exit. Failures
 * to create a pipe or start the child come back as text in err with status -1.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace e2e {
namespace {

// The pointers lead into the strings of texts, so that vector must outlive them and stay
// unchanged. The null at the end is the terminator that posix_spawn expects for both argument and
// environment lists.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes as data arrives: reading one to its end first could block
// forever while the child waits for room in the other.
void drain(int outFd, int errFd, ProcessResult& result) {
    std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // poll skips negative descriptors and sets their revents to 0, so a finished stream is
            // passed over while the other goes on.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

ProcessResult runToCompletion(const ProcessRequest& request) {
    ProcessResult result;
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC closes the original pipe ends in the child on exec; the copies made by dup2 as 1
    // and 2 stay open.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return {"", "pipe failed", -1, 0};
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return {"", "pipe failed", -1, 0};
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());

    // posix_spawn takes pointers to non-const char, so the const request is copied first.
    std::vector<std::string> argv = request.argv;
    std::vector<std::string> environment = request.environment;
    auto argvPointers = pointersTo(argv);
    auto environmentPointers = pointersTo(environment);
    pid_t pid = 0;
    int spawnError = posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argvPointers.data(),
                                 environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read never reports the end of the data and drain would
    // not return.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawnError != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return {"", std::string("spawn failed: ") + std::strerror(spawnError), -1, 0};
    }

    drain(outPipe[0], errPipe[0], result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by signal 9 keeps exitStatus -1 and gets signal 9; one that exits with 3 gets
    // exitStatus 3 and signal 0.
    if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace e2e
