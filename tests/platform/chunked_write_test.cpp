#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/chunked_write.h"

namespace platform {
namespace {

constexpr unsigned long kDiskFull = 112;

// Takes at most `limit` bytes per call, or gives the scripted answer of the
// call it is set for.
struct FakeFile {
    unsigned long limit = 1000;
    std::map<int, ChunkWrite> answers;
    std::string received;
    std::vector<unsigned long> asked;

    ChunkWrite write(const char* data, unsigned long size) {
        const int call = static_cast<int>(asked.size());
        asked.push_back(size);
        if (auto answer = answers.find(call); answer != answers.end()) return answer->second;
        const unsigned long taken = size < limit ? size : limit;
        received.append(data, taken);
        return {true, taken, 0};
    }
};

std::optional<std::string> writeTo(FakeFile& file, std::string_view bytes, unsigned long maxChunk = 4) {
    return writeInChunks(
        bytes, maxChunk, [&file](const char* data, unsigned long size) { return file.write(data, size); },
        [](unsigned long code) { return "system error " + std::to_string(code); });
}

TEST(WriteInChunks, ShortWritesAreContinuedInChunksOfTheLimit) {
    FakeFile file;
    file.limit = 3;
    EXPECT_EQ(writeTo(file, "abcdefghij"), std::nullopt);
    EXPECT_EQ(file.received, "abcdefghij");
    EXPECT_EQ(file.asked, (std::vector<unsigned long>{4, 4, 4, 1}));
}

TEST(WriteInChunks, NothingToWriteMakesNoCall) {
    FakeFile file;
    EXPECT_EQ(writeTo(file, ""), std::nullopt);
    EXPECT_TRUE(file.asked.empty());
}

TEST(WriteInChunks, FailedCallGivesTheSystemReason) {
    FakeFile file;
    file.answers = {{1, {false, 0, kDiskFull}}};
    EXPECT_EQ(writeTo(file, "abcdefgh"), "system error 112");
    EXPECT_EQ(file.asked.size(), 2u);
}

TEST(WriteInChunks, CallTakingNoBytesIsAFailureNotAGuess) {
    FakeFile file;
    file.answers = {{0, {true, 0, 0}}};
    EXPECT_EQ(writeTo(file, "abc"), "no bytes were written");
    EXPECT_EQ(file.asked.size(), 1u);

    FakeFile withReason;
    withReason.answers = {{1, {true, 0, 33}}};
    EXPECT_EQ(writeTo(withReason, "abcdefgh"), "system error 33");
    EXPECT_EQ(withReason.received, "abcd");
}

}  // namespace
}  // namespace platform
