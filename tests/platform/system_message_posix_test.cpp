#include "platform/system_message.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace platform {
namespace {

// These texts end up inside "open PATH: ..." and "fork/exec PATH: ..."; the
// file writer and the process runner must word the same errno alike.
TEST(SystemMessage, StartsTheSystemTextInLowerCase) {
    EXPECT_EQ(systemMessage(ENOENT), "no such file or directory");
    EXPECT_EQ(systemMessage(EACCES), "permission denied");
    EXPECT_EQ(systemMessage(ENOEXEC), "exec format error");
    EXPECT_EQ(systemMessage(ENOSPC), "no space left on device");
}

}  // namespace
}  // namespace platform
