/*
 * Hands the process's PATH and a stat-based probe to lookPathPosix, which applies the search
 * rules; an unset PATH goes in as nullopt, distinct from an empty one.
 */
#include <sys/stat.h>

#include <cstdlib>

#include "platform/lookup.h"

namespace platform {
namespace {

class SystemFileProbe : public PosixFileProbe {
public:
    bool isExecutableFile(const std::string& path) const override {
        struct stat info {};
        // stat follows links, so a dangling link fails here.
        if (::stat(path.c_str(), &info) != 0) return false;
        return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    }
};

}  // namespace

LookupResult findExecutable(const std::string& name) {
    const char* searchPath = std::getenv("PATH");
    std::optional<std::string> pathValue;
    if (searchPath != nullptr) pathValue = searchPath;
    return lookPathPosix(name, pathValue, SystemFileProbe{});
}

}  // namespace platform
