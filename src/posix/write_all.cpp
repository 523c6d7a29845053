#include "posix/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace posix {

int writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write() takes no bytes only for a device that cannot take more;
        // trying again would never end.
        if (written == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace posix
