/*
 * Tests the loop in querySizedString that asks for a size, makes room and asks again. FakeVariable
 * plays the system call: it counts the calls, can change the value between them and can fail at a
 * chosen one. The tests cover the normal two calls, a value that grows, a failure at either call
 * and a value that never fits.
 */
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "platform/windows_sized_string.h"

namespace platform {
namespace {

constexpr unsigned long kEnvironmentVariableNotFound = 203;
constexpr unsigned long kAccessDenied = 5;

// Answers like GetEnvironmentVariableW over a value that may change between
// calls; a scripted failure replaces the answer of the call it is set for.
struct FakeVariable {
    // Must hold at least one value, since each call that does not fail reads the front.
    std::deque<std::wstring> values;  // the value seen by each call; the last one stays
    // Calls are numbered from 0: 0 is the call that learns the size, 1 the one that fetches the
    // value.
    std::map<int, unsigned long> failures = {};  // call number -> error code
    int calls = 0;

    SizedStringCall operator()(wchar_t* buffer, unsigned long capacity) {
        const int call = calls++;
        // A failing call is counted but uses up no value.
        if (auto failure = failures.find(call); failure != failures.end()) return {0, failure->second};
        const std::wstring value = values.front();
        if (values.size() > 1) values.pop_front();
        // The terminator needs room too: a value of 15 characters does not fit a capacity of 15
        // and is answered with 16.
        if (capacity <= value.size()) return {static_cast<unsigned long>(value.size() + 1), 0};
        value.copy(buffer, value.size());
        buffer[value.size()] = L'\0';
        // A length of 0 is also what a failure returns; only the error code tells the two apart.
        if (value.empty()) return {0, 0};
        return {static_cast<unsigned long>(value.size()), 0};
    }
};

SizedStringResult query(FakeVariable& variable) {
    // Captured by reference, so that the count and the values used up are visible in the test's
    // own variable afterwards.
    return querySizedString([&variable](wchar_t* buffer, unsigned long capacity) { return variable(buffer, capacity); });
}

TEST(QuerySizedString, ReadsTheValueInTwoCalls) {
    FakeVariable variable{{L"C:\\bin;C:\\tools"}};
    SizedStringResult result = query(variable);
    EXPECT_EQ(result.errorCode, std::nullopt);
    EXPECT_EQ(result.value, L"C:\\bin;C:\\tools");
    EXPECT_EQ(variable.calls, 2);
}

TEST(QuerySizedString, EmptyValueIsNoError) {
    FakeVariable variable{{L""}};
    SizedStringResult result = query(variable);
    EXPECT_EQ(result.errorCode, std::nullopt);
    EXPECT_EQ(result.value, L"");
}

TEST(QuerySizedString, ValueThatGrowsBetweenTheCallsIsAskedForAgain) {
    // The size learned from "short" is 6. The second call finds 19 characters and asks for 20, so
    // a third is needed.
    FakeVariable variable{{L"short", L"a much longer value", L"a much longer value"}};
    SizedStringResult result = query(variable);
    EXPECT_EQ(result.errorCode, std::nullopt);
    EXPECT_EQ(result.value, L"a much longer value");
    EXPECT_EQ(variable.calls, 3);
}

TEST(QuerySizedString, FailureOfEitherCallIsTheError) {
    for (int failingCall : {0, 1}) {
        SCOPED_TRACE(failingCall);
        FakeVariable variable{{L"C:\\bin"}, {{failingCall, kAccessDenied}}};
        SizedStringResult result = query(variable);
        EXPECT_EQ(result.errorCode, kAccessDenied);
        EXPECT_EQ(result.value, L"");
    }
}

TEST(QuerySizedString, VariableRemovedBetweenTheCallsReportsItsCode) {
    FakeVariable variable{{L"C:\\bin"}, {{1, kEnvironmentVariableNotFound}}};
    EXPECT_EQ(query(variable).errorCode, kEnvironmentVariableNotFound);
}

TEST(QuerySizedString, ValueThatNeverFitsEndsWithAnError) {
    int calls = 0;
    SizedStringResult result = querySizedString([&calls](wchar_t*, unsigned long capacity) {
        ++calls;
        // Whatever the capacity, 10 more are wanted: 20 is answered with 30.
        return SizedStringCall{capacity + 10, 0};
    });
    EXPECT_EQ(result.errorCode, kWin32InsufficientBuffer);
    // An upper bound, not an exact count: what matters is that the loop gives up.
    EXPECT_LE(calls, 10);
}

}  // namespace
}  // namespace platform
