#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "compose/file_writer.h"
#include "posix/system_message.h"

namespace compose {
namespace {

// "open PATH: no such file or directory"
std::string systemError(const char* operation, const std::string& path, int errorNumber) {
    return std::string(operation) + " " + path + ": " + posix::systemMessage(errorNumber);
}

}  // namespace

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return systemError("open", path, errno);

    std::optional<std::string> failure;
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failure = systemError("write", path, errno);
            break;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    // A failed write is the one reported, even when the close fails too.
    if (::close(fd) != 0 && !failure) failure = systemError("close", path, errno);
    return failure;
}

}  // namespace compose
