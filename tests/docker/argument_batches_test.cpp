/*
 * Checks that IDs are split over command lines of limited length in their given order, with none
 * lost or repeated.
 */
#include "docker/argument_batches.h"

#include <gtest/gtest.h>

namespace docker {
namespace {

TEST(SplitIntoBatches, FillsEachBatchUpToTheBudgetInOrder) {
    std::vector<std::string> ids;
    for (int i = 0; i < 10; ++i) ids.push_back(std::string(9, static_cast<char>('a' + i)));  // 10 chars each with its blank
    const std::vector<std::string> fixedArguments = {"inspect", "--format", "{{.ID}}"};
    const std::size_t fixed = std::string("inspect --format {{.ID}} ").size();

    // Ten IDs at 10 characters take exactly 100, so a line that just reaches the budget is still
    // allowed.
    EXPECT_EQ(splitIntoBatches(fixedArguments, ids, fixed + 100).size(), 1u);

    // 35 characters hold three IDs (30) but not four (40), which gives batches of 3, 3, 3 and 1.
    auto batches = splitIntoBatches(fixedArguments, ids, fixed + 35);
    ASSERT_EQ(batches.size(), 4u);
    std::vector<std::string> rejoined;
    for (const auto& batch : batches) {
        EXPECT_LE(batch.size(), 3u);
        rejoined.insert(rejoined.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(rejoined, ids);

    // An ID longer than any budget still gets a batch, alone.
    auto oversized = splitIntoBatches(fixedArguments, {"a", std::string(500, 'b'), "c"}, fixed + 10);
    ASSERT_EQ(oversized.size(), 3u);
    EXPECT_EQ(oversized[1], std::vector<std::string>{std::string(500, 'b')});
}

}  // namespace
}  // namespace docker
