/*
 * Checks that a log line is the timestamp, a space and the message, ended by a line feed.
 */
#include "cli/log.h"

#include <gtest/gtest.h>

namespace cli {
namespace {

TEST(FormatLogLine, AddsALineFeedOnlyWhenMissing) {
    EXPECT_EQ(formatLogLine("2026/01/02 03:04:05", "Error x"), "2026/01/02 03:04:05 Error x\n");
    EXPECT_EQ(formatLogLine("2026/01/02 03:04:05", "ends\n"), "2026/01/02 03:04:05 ends\n");
    EXPECT_EQ(formatLogLine("2026/01/02 03:04:05", "two\n\n"), "2026/01/02 03:04:05 two\n\n");
    // A percent sign must come through as plain text.
    EXPECT_EQ(formatLogLine("2026/01/02 03:04:05", "100% done"), "2026/01/02 03:04:05 100% done\n");
}

}  // namespace
}  // namespace cli
