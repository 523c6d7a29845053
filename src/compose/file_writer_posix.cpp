#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "compose/file_writer.h"
#include "posix/system_message.h"
#include "posix/write_all.h"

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
    if (int error = posix::writeAll(fd, bytes)) failure = systemError("write", path, error);
    // A failed write is the one reported, even when the close fails too.
    if (::close(fd) != 0 && !failure) failure = systemError("close", path, errno);
    return failure;
}

}  // namespace compose
