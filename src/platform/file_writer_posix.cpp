#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_writer.h"
#include "platform/system_message.h"
#include "platform/write_all.h"

namespace platform {

std::optional<std::string> writeWholeFile(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "open " + path + ": " + systemMessage(errno);

    std::optional<std::string> failure;
    if (std::optional<std::string> reason = writeAll(fd, bytes)) failure = "write " + path + ": " + *reason;
    // A failed write is the one reported, even when the close fails too.
    if (::close(fd) != 0 && !failure) failure = "close " + path + ": " + systemMessage(errno);
    return failure;
}

}  // namespace platform
