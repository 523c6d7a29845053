#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/child_outcome.h"
#include "platform/process.h"
#include "platform/signal_names.h"
#include "platform/system_message.h"

extern char** environ;

namespace platform {

namespace {

class FileDescriptor {
public:
    FileDescriptor() = default;
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor; }
    void reset(int replacement = -1) {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = replacement;
    }

private:
    int descriptor = -1;
};

// Both ends carry close-on-exec: the child gets the write end only through
// the dup2 onto its stdout, so nothing else keeps the pipe open and our read
// sees end-of-file as soon as the child (and anything it forked) is done.
// Returns 0 or an errno value.
int openCloseOnExecPipe(FileDescriptor& readEnd, FileDescriptor& writeEnd) {
    int ends[2];
#if defined(__linux__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__)
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
#else
    // No pipe2 here (macOS); the tool has no other threads that could spawn
    // between the calls.
    if (::pipe(ends) != 0) return errno;
    readEnd.reset(ends[0]);
    writeEnd.reset(ends[1]);
    if (::fcntl(ends[0], F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(ends[1], F_SETFD, FD_CLOEXEC) != 0) return errno;
#endif
    // With one of our own standard streams closed, a pipe end could land on
    // 0, 1 or 2, and the child's redirections would then overwrite it.
    for (FileDescriptor* end : {&readEnd, &writeEnd}) {
        if (end->get() > STDERR_FILENO) continue;
        int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved < 0) return errno;
        end->reset(moved);
    }
    return 0;
}

class SpawnSettings {
public:
    SpawnSettings() {
        initError = ::posix_spawn_file_actions_init(&fileActions);
        if (initError != 0) return;
        haveFileActions = true;
        initError = ::posix_spawnattr_init(&attributes);
        if (initError != 0) return;
        haveAttributes = true;
    }
    ~SpawnSettings() {
        if (haveFileActions) ::posix_spawn_file_actions_destroy(&fileActions);
        if (haveAttributes) ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // Returns 0 or the errno value of the first step that failed.
    int prepare(int stdoutWriteEnd) {
        if (initError != 0) return initError;
        if (int error = ::posix_spawn_file_actions_addopen(&fileActions, STDIN_FILENO, "/dev/null", O_RDONLY, 0))
            return error;
        if (int error = ::posix_spawn_file_actions_adddup2(&fileActions, stdoutWriteEnd, STDOUT_FILENO))
            return error;
        if (int error = ::posix_spawn_file_actions_addopen(&fileActions, STDERR_FILENO, "/dev/null", O_WRONLY, 0))
            return error;

        // An ignored SIGPIPE would survive the exec and change how docker
        // behaves on a closed pipe; a blocked signal mask would too.
        sigset_t defaultSignals;
        sigemptyset(&defaultSignals);
        sigaddset(&defaultSignals, SIGPIPE);
        if (int error = ::posix_spawnattr_setsigdefault(&attributes, &defaultSignals)) return error;
        sigset_t emptyMask;
        sigemptyset(&emptyMask);
        if (int error = ::posix_spawnattr_setsigmask(&attributes, &emptyMask)) return error;
        return ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }

    const posix_spawn_file_actions_t* getFileActions() const { return &fileActions; }
    const posix_spawnattr_t* getAttributes() const { return &attributes; }

private:
    posix_spawn_file_actions_t fileActions{};
    posix_spawnattr_t attributes{};
    bool haveFileActions = false;
    bool haveAttributes = false;
    int initError = 0;
};

// The child's side of the shared outcome rules: reads that resume after an
// interruption, and a wait that tells an exit from a signal.
class PosixChild : public Child {
public:
    PosixChild(FileDescriptor& output, pid_t process) : output_(output), process_(process) {}

    OutputRead readOutput(char* buffer, std::size_t capacity) override {
        while (true) {
            ssize_t count = ::read(output_.get(), buffer, capacity);
            if (count > 0) return {OutputRead::Outcome::Data, static_cast<std::size_t>(count), 0};
            if (count == 0) return {OutputRead::Outcome::End, 0, 0};
            if (errno != EINTR) return {OutputRead::Outcome::Failed, 0, static_cast<unsigned long>(errno)};
        }
    }
    void closeOutput() override { output_.reset(); }
    ChildEnd waitForEnd() override {
        int status = 0;
        while (::waitpid(process_, &status, 0) < 0) {
            if (errno != EINTR) return {ChildEnd::Outcome::WaitFailed, 0, systemMessage(static_cast<unsigned long>(errno))};
        }
        if (WIFSIGNALED(status)) return {ChildEnd::Outcome::Signalled, 0, describeTerminatingSignal(WTERMSIG(status))};
        return {ChildEnd::Outcome::Exited, static_cast<unsigned long long>(WEXITSTATUS(status)), {}};
    }
    std::string describeError(unsigned long errorCode) const override { return systemMessage(errorCode); }

private:
    FileDescriptor& output_;
    pid_t process_;
};

}  // namespace

RunResult runProcess(const std::string& executablePath, const std::vector<std::string>& args) {
    if (std::optional<std::string> unpassable = findUnpassableArgument(executablePath, args)) return {{}, unpassable};

    auto failToStart = [&](int errorNumber) {
        return RunResult{{}, "fork/exec " + executablePath + ": " + systemMessage(static_cast<unsigned long>(errorNumber))};
    };

    FileDescriptor readEnd;
    FileDescriptor writeEnd;
    if (int error = openCloseOnExecPipe(readEnd, writeEnd)) return failToStart(error);

    SpawnSettings settings;
    if (int error = settings.prepare(writeEnd.get())) return failToStart(error);

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(executablePath.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t child = 0;
    if (int error = ::posix_spawn(&child, executablePath.c_str(), settings.getFileActions(),
                                  settings.getAttributes(), argv.data(), environ)) {
        return failToStart(error);
    }
    // Our copy of the write end would hold the pipe open forever.
    writeEnd.reset();

    PosixChild running(readEnd, child);
    return collectChild(executablePath, running);
}

}  // namespace platform
