/*
 * Drives the byte writer and the UTF-16 writer with fakes in place of a file and a console.
 * FakeFile, reached through writeTo, and FakeConsole both play the callback that takes a chunk,
 * while a second callback words an error code. The fakes record what they were offered apart from
 * what they accepted, so a test can tell a resumed short write from one that skips or repeats
 * data. An empty optional means success, and a string is the error text.
 */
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
    // Larger than the chunks offered in these tests, so a call is taken in full unless a test
    // lowers it.
    unsigned long limit = 1000;
    // Keyed by the call's index from zero, so an entry under 1 answers the second call.
    std::map<int, ChunkWrite> answers;
    std::string received;
    std::vector<unsigned long> asked;

    ChunkWrite write(const char* data, unsigned long size) {
        const int call = static_cast<int>(asked.size());
        asked.push_back(size);
        // A scripted answer returns before anything is appended, so that call shows in `asked` but
        // leaves nothing in `received`.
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
    // Three bytes are taken per call, so 10, 7, 4 and 1 bytes are left at the successive calls,
    // and the offers are 4, 4, 4 and 1. Each call resumes at the first byte not taken, not four
    // bytes further on.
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
    // The first call took "abcd" and the second failed; a third would mean the writer went on
    // after an error.
    EXPECT_EQ(file.asked.size(), 2u);
}

TEST(WriteInChunks, CallTakingNoBytesIsAFailureNotAGuess) {
    FakeFile file;
    // A call that succeeds but takes nothing makes no progress, so repeating it could loop
    // forever.
    file.answers = {{0, {true, 0, 0}}};
    EXPECT_EQ(writeTo(file, "abc"), "no bytes were written");
    EXPECT_EQ(file.asked.size(), 1u);

    FakeFile withReason;
    // When a zero count comes with a code, the code's own wording replaces the fixed text. Call 0
    // has no script and still takes "abcd".
    withReason.answers = {{1, {true, 0, 33}}};
    EXPECT_EQ(writeTo(withReason, "abcdefgh"), "system error 33");
    EXPECT_EQ(withReason.received, "abcd");
}

// Takes at most `limit` units per call, as a console may.
struct FakeConsole {
    unsigned long limit = 1000;
    std::u16string received;
    std::vector<std::u16string> calls;

    std::optional<std::string> write(std::u16string_view text, unsigned long maxChunk) {
        return writeUtf16InChunks(
            text, maxChunk,
            [this](const char16_t* units, unsigned long size) {
                // The whole offer is recorded before it is cut to `limit`, so `calls` shows where
                // the writer cut and not what the console took.
                calls.emplace_back(units, size);
                const unsigned long taken = size < limit ? size : limit;
                received.append(units, taken);
                return ChunkWrite{true, taken, 0};
            },
            [](unsigned long code) { return "system error " + std::to_string(code); });
    }
};

TEST(WriteUtf16InChunks, CutsNeverFallInsideASurrogatePair) {
    const std::u16string whale = u"\U0001F433";  // a high and a low unit
    struct Case {
        const char* name;
        std::u16string text;
        unsigned long maxChunk;
        std::vector<std::u16string> calls;
    };
    // With a limit of 4, "abc" and the pair make five units, and a cut after four would part the
    // two halves, so the first call gets three units. A high unit with no low unit after it is no
    // pair and does not move the cut.
    const Case cases[] = {
        {"fits in one call", u"ab" + whale, 4, {u"ab" + whale}},
        {"pair at the cut moves to the next call", u"abc" + whale + u"d", 4, {u"abc", whale + u"d"}},
        {"pair right after the cut stays whole", u"abcd" + whale, 4, {u"abcd", whale}},
        {"pairs back to back", whale + whale + whale, 3, {whale, whale, whale}},
        {"a lone high unit at the cut is cut as it is", std::u16string(u"abc") + char16_t(0xD800) + u"de", 4,
         {std::u16string(u"abc") + char16_t(0xD800), u"de"}},
        {"a limit of one unit has to split", whale, 1, {whale.substr(0, 1), whale.substr(1)}},
    };
    for (const Case& c : cases) {
        FakeConsole console;
        EXPECT_EQ(console.write(c.text, c.maxChunk), std::nullopt) << c.name;
        EXPECT_EQ(console.calls, c.calls) << c.name;
        EXPECT_EQ(console.received, c.text) << c.name;
    }
}

TEST(WriteUtf16InChunks, ShortWritesAndFailuresAreHandledAsForBytes) {
    FakeConsole console;
    console.limit = 2;
    EXPECT_EQ(console.write(u"abcde", 16384), std::nullopt);
    EXPECT_EQ(console.received, u"abcde");
    // The chunk limit exceeds the text, so each call offers all that is left: 5, 3 and then 1
    // units.
    EXPECT_EQ(console.calls, (std::vector<std::u16string>{u"abcde", u"cde", u"e"}));

    auto refusing = [](const char16_t*, unsigned long) { return ChunkWrite{false, 0, 6}; };
    auto takingNothing = [](const char16_t*, unsigned long) { return ChunkWrite{true, 0, 0}; };
    auto describe = [](unsigned long code) { return "system error " + std::to_string(code); };
    EXPECT_EQ(writeUtf16InChunks(u"x", 4, refusing, describe), "system error 6");
    EXPECT_EQ(writeUtf16InChunks(u"x", 4, takingNothing, describe), "no characters were written");
    // The callback that refuses would give an error if it were called, so success here shows that
    // empty text causes no call.
    EXPECT_EQ(writeUtf16InChunks(u"", 4, refusing, describe), std::nullopt);
}

}  // namespace
}  // namespace platform
