#include "compose/yaml/key_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.h"
#include "roundtrip/prng.h"

namespace compose::yaml {
namespace {

// Keys are compared as sortKeyPositions compares them: decoded, with U+FFFD
// for bytes that are not UTF-8.
bool comesBefore(std::string_view a, std::string_view b) {
    return comesBeforeInKeyOrder(text::decodeUtf8Lenient(a), text::decodeUtf8Lenient(b));
}

std::vector<std::u32string> decodeAll(const std::vector<std::string>& keys) {
    std::vector<std::u32string> decoded;
    for (const std::string& key : keys) decoded.push_back(text::decodeUtf8Lenient(key));
    return decoded;
}

// The keys in the order the writer writes them.
std::vector<std::string> sortedKeys(const std::vector<std::string>& keys) {
    const std::vector<std::string_view> views(keys.begin(), keys.end());
    std::vector<std::string> sorted;
    for (std::size_t position : sortKeyPositions(views)) sorted.push_back(keys[position]);
    return sorted;
}

struct OrderCase {
    std::string first;
    std::string second;
};

class KeyOrderPairTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(KeyOrderPairTest, FirstComesBeforeSecondAndNotTheOtherWayRound) {
    const OrderCase& c = GetParam();
    EXPECT_TRUE(comesBefore(c.first, c.second)) << c.first << " < " << c.second;
    EXPECT_FALSE(comesBefore(c.second, c.first)) << c.second << " < " << c.first;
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
    EXPECT_FALSE(comesBefore("web", "web"));
}

TEST(SortKeysTest, SortsServiceNamesNaturally) {
    EXPECT_EQ(sortedKeys({"web1", "web-10", "web-2"}),
              (std::vector<std::string>{"web-2", "web-10", "web1"}));
    EXPECT_EQ(sortedKeys({"app-web-10", "app-web-1", "App-api-1", "app-web-2", "app-db-1"}),
              (std::vector<std::string>{"App-api-1", "app-db-1", "app-web-1", "app-web-2", "app-web-10"}));
    EXPECT_EQ(sortedKeys({"a2", "a001", "a1", "a01"}),
              (std::vector<std::string>{"a1", "a01", "a001", "a2"}));
    EXPECT_EQ(sortedKeys({"x100", "x11"}), (std::vector<std::string>{"x11", "x100"}));
}

TEST(SortKeysTest, SortsServiceKeysWhateverTheirArrivalOrder) {
    std::vector<std::string> keys{"volumes", "restart", "ports", "networks", "image", "environment"};
    const std::vector<std::string> expected{"environment", "image", "networks", "ports", "restart", "volumes"};
    std::sort(keys.begin(), keys.end());
    do {
        EXPECT_EQ(sortedKeys(keys), expected);
    } while (std::next_permutation(keys.begin(), keys.end()));
}

TEST(SortKeysTest, CycleEndsWithEveryKeyKept) {
    std::vector<std::string> keys{"2", "11", "1a"};
    std::sort(keys.begin(), keys.end());
    do {
        std::vector<std::string> sorted = sortedKeys(keys);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<std::string>{"11", "1a", "2"}));
    } while (std::next_permutation(keys.begin(), keys.end()));
}

TEST(SortKeysTest, LeavesEmptyAndSingleListsAlone) {
    EXPECT_TRUE(sortedKeys({}).empty());
    EXPECT_EQ(sortedKeys({"x"}), (std::vector<std::string>{"x"}));
}

// The arrangement every sort must reproduce, written out plainly.
std::vector<std::size_t> sortPositionsByInsertion(const std::vector<std::u32string>& keys) {
    std::vector<std::size_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t next = 1; next < order.size(); ++next) {
        for (std::size_t at = next; at > 0 && comesBeforeInKeyOrder(keys[order[at]], keys[order[at - 1]]); --at) {
            std::swap(order[at], order[at - 1]);
        }
    }
    return order;
}

// Key sets close to where the order turns odd: shared digit runs continued
// by letters, digits and other characters, leading zeros, runs around the
// 18-digit limit, non-ASCII letters and digits, bytes that are not UTF-8,
// and service names as compose makes them.
std::vector<std::string> generateKeySet(roundtrip::Prng& random) {
    static const std::vector<std::string> pieces = {
        "a", "b", "Z", "x", "web", "-", "_", ".", " ", "0", "00", "1", "2", "9", "10", "11", "019",
        "123456789012345678", "1234567890123456789", "\xC3\xA9", "\xD9\xA1", "\xFF", "\xE4\xB8\xAD"};
    static const std::vector<std::string> services = {"app-web-", "app-db-", "App-api-", "shop_worker_"};
    std::vector<std::string> keys;
    const std::size_t count = random.between(0, 24);
    const bool composeNames = random.chance(30);
    for (std::size_t index = 0; index < count; ++index) {
        std::string key;
        if (composeNames) {
            key = random.pick(services) + std::to_string(random.between(0, 200));
        } else {
            const std::size_t length = random.between(0, 5);
            for (std::size_t piece = 0; piece < length; ++piece) key += random.pick(pieces);
        }
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
    return keys;
}

TEST(SortKeysTest, GivesTheInsertionSortArrangementOnGeneratedKeySets) {
    roundtrip::Prng random(20261220);
    int stableSorted = 0;
    int insertionSorted = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::vector<std::string> keys = generateKeySet(random);
        const std::vector<std::u32string> decoded = decodeAll(keys);
        (allowsStableSort(decoded) ? stableSorted : insertionSorted)++;
        const std::vector<std::string_view> views(keys.begin(), keys.end());
        ASSERT_EQ(sortKeyPositions(views), sortPositionsByInsertion(decoded)) << "round " << round;
    }
    // Both ways of sorting must have been checked often.
    EXPECT_GT(stableSorted, 4000);
    EXPECT_GT(insertionSorted, 4000);
}

TEST(SortKeysTest, AdmittedKeySetsAreOrderedTransitively) {
    roundtrip::Prng random(7);
    int admitted = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<std::string> keys = generateKeySet(random);
        const std::vector<std::u32string> decoded = decodeAll(keys);
        if (!allowsStableSort(decoded)) continue;
        ++admitted;
        for (std::size_t a = 0; a < keys.size(); ++a) {
            for (std::size_t b = 0; b < keys.size(); ++b) {
                if (!comesBeforeInKeyOrder(decoded[a], decoded[b])) continue;
                for (std::size_t c = 0; c < keys.size(); ++c) {
                    ASSERT_FALSE(comesBeforeInKeyOrder(decoded[b], decoded[c]) &&
                                 !comesBeforeInKeyOrder(decoded[a], decoded[c]))
                        << keys[a] << " < " << keys[b] << " < " << keys[c];
                }
            }
        }
    }
    EXPECT_GT(admitted, 500);
}

struct AdmissionCase {
    std::vector<std::string> keys;
    bool admitted;
};

class AllowsStableSortTest : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(AllowsStableSortTest, AdmitsOnlyKeySetsItCanVouchFor) {
    EXPECT_EQ(allowsStableSort(decodeAll(GetParam().keys)), GetParam().admitted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AllowsStableSortTest,
    ::testing::Values(
        AdmissionCase{{}, true},
        AdmissionCase{{"app-web-1", "app-web-10", "app-db-2", "App-api-1"}, true},
        AdmissionCase{{"2", "11", "1a"}, false},                    // the cycle
        AdmissionCase{{"11", "1a"}, false},                         // "1" goes on with a digit and a letter
        AdmissionCase{{"11", "1-", "1"}, true},                     // ...with other characters it is a plain run
        AdmissionCase{{"a1b", "a2c"}, true},                        // the shared prefix "a" ends in no digit
        AdmissionCase{{"a\xD9\xA1"}, false},                      // an Arabic-Indic digit
        AdmissionCase{{"k123456789012345678"}, true},               // 18 digits
        AdmissionCase{{"k1234567890123456789"}, false}));          // 19 digits may wrap

}  // namespace
}  // namespace compose::yaml
