#include "compose/yaml/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace compose::yaml {
namespace {

struct OrderCase {
    std::string first;
    std::string second;
};

class KeyOrderPairTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(KeyOrderPairTest, FirstComesBeforeSecondAndNotTheOtherWayRound) {
    const OrderCase& c = GetParam();
    EXPECT_TRUE(comesBeforeInKeyOrder(c.first, c.second)) << c.first << " < " << c.second;
    EXPECT_FALSE(comesBeforeInKeyOrder(c.second, c.first)) << c.second << " < " << c.first;
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeyOrderPairTest,
    ::testing::Values(
        OrderCase{"web", "web1"},            // a prefix comes first
        OrderCase{"web-2", "web-10"},        // runs compare as numbers
        OrderCase{"web-10", "web1"},         // "-" is no digit: run 0 against 1
        OrderCase{"Web", "app"},             // capitals first
        OrderCase{"a-", "a_"},               // non-letters by code point
        OrderCase{"a_", "a1"},               // other characters before digits
        OrderCase{"a9", "ab"},               // digits before letters
        OrderCase{"a-", "ab"},
        OrderCase{"a1", "a01"},              // more leading zeros later
        OrderCase{"a01", "a001"},
        OrderCase{"a001", "a2"},
        OrderCase{"x11", "x100"},            // zeros of a number begun earlier count
        OrderCase{"x9", "x10"},              // ...and plain numbers still compare
        OrderCase{"2", "11"},
        OrderCase{"11", "1a"},
        OrderCase{"1a", "2"},
        OrderCase{"z", "\xC3\xA9"},          // both letters: by code point
        OrderCase{"a\xD9\xA1", "a\xC3\xA9"}, // an Arabic-Indic digit is a digit
        OrderCase{"a2", "a\xD9\xA1"},        // ...counting its code point minus 48
        OrderCase{"a\xFF", "ab"},            // a bad byte is U+FFFD, not a letter
        OrderCase{"a\xFF", "a\xEF\xBF\xBF"}, // U+FFFD before U+FFFF
        // Runs past 18 digits wrap around as signed 64-bit values.
        OrderCase{"k9223372036854775808", "k1"},   // 2^63 wraps to the smallest value
        OrderCase{"k18446744073709551616", "k2"},  // 2^64 wraps to 0
        OrderCase{"k18446744073709551617", "k2"},  // 2^64+1 wraps to 1
        OrderCase{"k2", "k18446744073709551618"}));  // 2^64+2 wraps to 2: the shorter run first

TEST(KeyOrderTest, ComparesEqualKeysAsNeitherFirst) {
    EXPECT_FALSE(comesBeforeInKeyOrder("web", "web"));
}

TEST(SortKeysTest, SortsServiceNamesNaturally) {
    EXPECT_EQ(sortKeys({"web1", "web-10", "web-2"}),
              (std::vector<std::string>{"web-2", "web-10", "web1"}));
    EXPECT_EQ(sortKeys({"app-web-10", "app-web-1", "App-api-1", "app-web-2", "app-db-1"}),
              (std::vector<std::string>{"App-api-1", "app-db-1", "app-web-1", "app-web-2", "app-web-10"}));
    EXPECT_EQ(sortKeys({"a2", "a001", "a1", "a01"}),
              (std::vector<std::string>{"a1", "a01", "a001", "a2"}));
    EXPECT_EQ(sortKeys({"x100", "x11"}), (std::vector<std::string>{"x11", "x100"}));
}

TEST(SortKeysTest, SortsServiceKeysWhateverTheirArrivalOrder) {
    std::vector<std::string> keys{"volumes", "restart", "ports", "networks", "image", "environment"};
    const std::vector<std::string> expected{"environment", "image", "networks", "ports", "restart", "volumes"};
    std::sort(keys.begin(), keys.end());
    do {
        EXPECT_EQ(sortKeys(keys), expected);
    } while (std::next_permutation(keys.begin(), keys.end()));
}

TEST(SortKeysTest, CycleEndsWithEveryKeyKept) {
    std::vector<std::string> keys{"2", "11", "1a"};
    std::sort(keys.begin(), keys.end());
    do {
        std::vector<std::string> sorted = sortKeys(keys);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"11", "1a", "2"}));
    } while (std::next_permutation(keys.begin(), keys.end()));
}

TEST(SortKeysTest, LeavesEmptyAndSingleListsAlone) {
    EXPECT_TRUE(sortKeys({}).empty());
    EXPECT_EQ(sortKeys({"x"}), (std::vector<std::string>{"x"}));
}

}  // namespace
}  // namespace compose::yaml
