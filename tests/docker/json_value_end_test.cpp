/*
 * Pins where findJSONValueEnd says a JSON value stops: the offset just past its last character,
 * given the offset where it starts. Nesting deeper than maxJSONNesting is reported as an error.
 */
#include <gtest/gtest.h>

#include "docker/json_value_end.h"

namespace docker {
namespace {

TEST(FindJSONValueEnd, FindsTheEndOfOneValue) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"[1,2] x", 5},
        {"{\"a\":\"}\"} x", 9},
        {"[\"]\",\"[\"] x", 9},
        {"\"a b\" x", 5},
        {"\"a\\\"b\" x", 6},
        {"[\"\\\\\"] x", 6},
        {"null x", 4},
        {"null\nx", 4},
        {"12.5e3 x", 6},
        {"[[],{}]{}", 7},
        {"[", 1},
        {"[[]", 3},
        {"\"open", 5},
        {"\"ends in a backslash\\", 21},
        {"[}", 2},
        // Runs of backslashes: an odd one escapes the quote after it.
        {"\"\\\\\\\"\" x", 6},
        {"[\"a\\\"\\\\\"] x", 9},
        {"\"\\\"", 3},
    };
    for (const auto& [text, expected] : cases) {
        // No error does not mean valid JSON. Text that breaks off inside a value ends at its own
        // length, as `[[]` does at 3, and `[}` passes too.
        JSONValueExtent extent = findJSONValueEnd(text, 0);
        EXPECT_EQ(extent.end, expected) << text;
        EXPECT_EQ(extent.error, std::nullopt) << text;
    }
}

TEST(FindJSONValueEnd, StartsAtTheGivenPosition) {
    // The object starts at 3 and is 7 characters long, so the end is 10, counted from the start of
    // the text.
    EXPECT_EQ(findJSONValueEnd("[] {\"a\":1} x", 3).end, 10u);
    EXPECT_EQ(findJSONValueEnd("[]", 2).end, 2u);
}

TEST(FindJSONValueEnd, RefusesNestingBeyondTheCap) {
    std::string atCap = std::string(maxJSONNesting, '[') + std::string(maxJSONNesting, ']');
    EXPECT_EQ(findJSONValueEnd(atCap, 0).error, std::nullopt);

    // One more pair around text exactly at the cap is the shallowest nesting that must fail.
    std::string deeper = "[" + atCap + "]";
    EXPECT_TRUE(findJSONValueEnd(deeper, 0).error.has_value());

    std::string hostile(1'000'000, '{');
    EXPECT_TRUE(findJSONValueEnd(hostile, 0).error.has_value());
}

}  // namespace
}  // namespace docker
