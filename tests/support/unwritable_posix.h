#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace test_support {

// Makes a file or folder one this process may not write, until it goes out
// of scope. Root passes over permission bits, so for root the file gets the
// immutable attribute (which root too must respect) where the file system
// has it; anyone else loses the write bits. failure() says why neither
// worked.
class Unwritable {
public:
    explicit Unwritable(std::string path) : path_(std::move(path)) {
        struct stat info {};
        if (::stat(path_.c_str(), &info) != 0) {
            failure_ = "stat " + path_ + ": " + std::strerror(errno);
            return;
        }
        mode_ = info.st_mode & 07777;
        if (::geteuid() != 0) {
            if (::chmod(path_.c_str(), mode_ & ~0222u) != 0) failure_ = "chmod: " + std::string(std::strerror(errno));
            return;
        }
        immutable_ = setImmutable(true);
        if (!immutable_) failure_ = "the immutable attribute cannot be set here: " + std::string(std::strerror(errno));
    }
    ~Unwritable() {
        if (immutable_) {
            setImmutable(false);
        } else if (failure_.empty()) {
            ::chmod(path_.c_str(), mode_);
        }
    }
    Unwritable(const Unwritable&) = delete;
    Unwritable& operator=(const Unwritable&) = delete;

    const std::string& failure() const { return failure_; }

private:
    bool setImmutable(bool on) const {
        const int descriptor = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0) return false;
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        }
        const int savedErrno = errno;
        ::close(descriptor);
        errno = savedErrno;
        return done;
    }

    std::string path_;
    unsigned mode_ = 0;
    bool immutable_ = false;
    std::string failure_;
};

}  // namespace test_support
