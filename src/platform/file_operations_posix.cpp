#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <climits>
#include <random>

#include "platform/file_replacement.h"
#include "platform/file_writer.h"
#include "platform/system_message.h"
#include "platform/write_all.h"

namespace platform {
namespace {

// As many links as the kernel follows before it answers ELOOP.
constexpr int maxSymbolicLinks = 40;

InspectedTarget refused(int errorCode) { return {{}, systemMessage(static_cast<unsigned long>(errorCode))}; }

// /proc's descriptor links (/dev/stdout leads there) name a process's open
// file, which may be a pipe or a terminal, not a place to put a new file:
// such an output is written directly, as the user's shell opened it.
bool isProcessLink(const std::string& link) {
#ifdef __linux__
    constexpr long procSuperMagic = 0x9fa0;
    struct statfs fileSystem {};
    const std::string folder = pathBeside(link, ".", PathStyle::Posix);
    return ::statfs(folder.c_str(), &fileSystem) == 0 && static_cast<long>(fileSystem.f_type) == procSuperMagic;
#else
    (void)link;
    return false;
#endif
}

// The link's target, or the reason it cannot be read.
InspectedTarget readLink(const std::string& link) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length < 0) return refused(errno);
    if (static_cast<std::size_t>(length) >= target.size()) return refused(ENAMETOOLONG);
    target.resize(static_cast<std::size_t>(length));
    return {{FileTarget::Kind::File, std::move(target)}, std::nullopt};
}

InspectedTarget inspect(const std::string& path) {
    // open() refuses the empty name too; lstat's ENOENT would read as a new file.
    if (path.empty()) return refused(ENOENT);
    std::string current = path;
    for (int links = 0; links <= maxSymbolicLinks; ++links) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0) {
            if (errno != ENOENT) return refused(errno);
            // A missing name ending in '/' can only be a folder, as open() says.
            if (current.ends_with('/')) return refused(EISDIR);
            return {{FileTarget::Kind::File, current}, std::nullopt};
        }
        if (S_ISLNK(info.st_mode)) {
            if (isProcessLink(current)) return {{FileTarget::Kind::Device, path}, std::nullopt};
            InspectedTarget link = readLink(current);
            if (link.reason) return link;
            const std::string& target = link.target.replacedPath;
            current = target.starts_with('/') ? target : pathBeside(current, target, PathStyle::Posix);
            continue;
        }
        if (S_ISDIR(info.st_mode)) return refused(EISDIR);
        if (!S_ISREG(info.st_mode)) return {{FileTarget::Kind::Device, path}, std::nullopt};
        // Whether the user may write the file, asked as a write would ask,
        // without changing it: a read-only file is refused, not replaced.
        const int probe = ::open(current.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return refused(errno);
        ::close(probe);
        return {{FileTarget::Kind::File, current}, std::nullopt};
    }
    return refused(ELOOP);
}

std::string newFileName() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::random_device random;
    std::uniform_int_distribution<int> pick(0, sizeof digits - 2);
    std::string name = ".stackshot-";
    for (int i = 0; i < 10; ++i) name += digits[pick(random)];
    return name + ".tmp";
}

// The new file takes a replaced file's owner (where the system lets it) and
// permission bits; a file that did not exist gets 0644 before the umask.
std::optional<std::string> keepMetadataOf(const std::string& replacedPath, int descriptor) {
    struct stat old {};
    if (::stat(replacedPath.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return std::nullopt;
    struct stat created {};
    if (::fstat(descriptor, &created) == 0 && (created.st_uid != old.st_uid || created.st_gid != old.st_gid)) {
        // Only root may give a file away, and others only to a group of
        // theirs: where the system refuses, the new file stays the user's.
        if (::fchown(descriptor, old.st_uid, old.st_gid) != 0) errno = 0;
    }
    if (::fchmod(descriptor, old.st_mode & 07777) != 0) return systemMessage(errno);
    return std::nullopt;
}

CreatedFile createBeside(const std::string& replacedPath) {
    constexpr int attempts = 16;
    int errorCode = EEXIST;
    for (int attempt = 0; attempt < attempts && errorCode == EEXIST; ++attempt) {
        std::string path = pathBeside(replacedPath, newFileName(), PathStyle::Posix);
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0644);
        if (descriptor < 0) {
            errorCode = errno;
            continue;
        }
        if (std::optional<std::string> reason = keepMetadataOf(replacedPath, descriptor)) {
            ::close(descriptor);
            ::unlink(path.c_str());
            return {0, {}, reason};
        }
        return {descriptor, std::move(path), std::nullopt};
    }
    return {0, {}, systemMessage(static_cast<unsigned long>(errorCode))};
}

std::optional<std::string> reasonUnless(bool succeeded) {
    if (succeeded) return std::nullopt;
    return systemMessage(static_cast<unsigned long>(errno));
}

FileOperations systemOperations() {
    FileOperations operations;
    operations.inspect = inspect;
    operations.createBeside = createBeside;
    operations.write = [](FileHandle handle, std::string_view bytes) {
        return writeAll(static_cast<int>(handle), bytes);
    };
    operations.flush = [](FileHandle handle) { return reasonUnless(::fsync(static_cast<int>(handle)) == 0); };
    operations.close = [](FileHandle handle) { return reasonUnless(::close(static_cast<int>(handle)) == 0); };
    operations.move = [](const std::string& from, const std::string& to) {
        return reasonUnless(::rename(from.c_str(), to.c_str()) == 0);
    };
    operations.remove = [](const std::string& path) { return reasonUnless(::unlink(path.c_str()) == 0); };
    operations.writeDirectly = writeWholeFile;
    return operations;
}

}  // namespace

FileSetOutcome writeFileSet(const FileSet& files) {
    return replaceFilesWhole(files, systemOperations(), PathStyle::Posix);
}

}  // namespace platform
