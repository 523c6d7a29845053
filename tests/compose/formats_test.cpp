/*
 * Checks the functions that turn docker's values into compose's short text forms: mounts, ports,
 * durations, decimals and escaped dollars. The larger tests walk a table of inputs and expected
 * texts and add the input or the text to the failure message, so a broken row can be told apart.
 * No state passes between tests.
 */
#include "compose/formats.h"

#include <gtest/gtest.h>

#include <limits>

namespace compose {
namespace {

// The rows give type, name, source, destination, read-only and propagation, in that order. A named
// volume is written by its name and not by its source path, while tmpfs, image and cluster mounts
// keep the destination alone. Options share one last part, read-only first, as in
// `/h:/c:ro,rshared`.
TEST(FormatMount, WritesSourceOrNameBeforeTheDestination) {
    struct Case {
        docker::Mount mount;
        std::string text;
    };
    const Case cases[] = {
        {{"bind", "", "/srv/my data", "/data", false}, "/srv/my data:/data"},
        {{"bind", "", "/etc/app", "/etc/app", true}, "/etc/app:/etc/app:ro"},
        {{"npipe", "", "\\\\.\\pipe\\docker_engine", "\\\\.\\pipe\\docker_engine", false},
         "\\\\.\\pipe\\docker_engine:\\\\.\\pipe\\docker_engine"},
        {{"volume", "dbdata", "/var/lib/docker/volumes/dbdata/_data", "/var/lib/postgresql/data", false},
         "dbdata:/var/lib/postgresql/data"},
        {{"volume", "cfg", "/x", "/cfg", true}, "cfg:/cfg:ro"},
        {{"tmpfs", "", "", "/run", false}, "/run"},
        {{"image", "", "alpine", "/img", true}, "/img"},
        {{"cluster", "", "", "/c", false}, "/c"},
        // Nothing to name the source by: only an anonymous volume can be recreated.
        {{"volume", "", "", "/anon", false}, "/anon"},
        // Propagation other than docker's default, for binds only.
        {{"bind", "", "/h", "/c", false, "rslave"}, "/h:/c:rslave"},
        {{"bind", "", "/h", "/c", true, "rshared"}, "/h:/c:ro,rshared"},
        {{"bind", "", "/h", "/c", true, "rprivate"}, "/h:/c:ro"},
        {{"bind", "", "/h", "/c", false, "rprivate"}, "/h:/c"},
        {{"volume", "v", "/x", "/d", false, "rslave"}, "v:/d"},
        {{"npipe", "", "\\\\.\\pipe\\p", "\\\\.\\pipe\\p", false, "rslave"}, "\\\\.\\pipe\\p:\\\\.\\pipe\\p"},
        {{"bind", "", "", "/c", false, "rslave"}, "/c"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatMount(c.mount), c.text) << c.mount.Type << " " << c.mount.Destination;
}

TEST(FormatPort, WritesHostAddressPortAndNonTcpProtocol) {
    struct Case {
        docker::PortBinding binding;
        std::string text;
    };
    const Case cases[] = {
        {{"80/tcp", "", "8080"}, "8080:80"},
        {{"80/tcp", "0.0.0.0", "8080"}, "0.0.0.0:8080:80"},
        {{"80/tcp", "127.0.0.1", "8080"}, "127.0.0.1:8080:80"},
        {{"80/tcp", "::1", "8081"}, "[::1]:8081:80"},
        {{"53/udp", "", "5353"}, "5353:53/udp"},
        {{"53/udp", "::", "53"}, "[::]:53:53/udp"},
        {{"9000/sctp", "", "9000"}, "9000:9000/sctp"},
        {{"443/tcp", "", ""}, "443"},
        {{"443/tcp", "127.0.0.1", ""}, "127.0.0.1::443"},
        {{"443/udp", "::1", ""}, "[::1]::443/udp"},
        {{"80", "", "81"}, "81:80"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatPort(c.binding), c.text) << c.text;
}

TEST(EscapeDollars, DoublesEveryDollar) {
    EXPECT_EQ(escapeDollars("HASH=$2y$10$abc"), "HASH=$$2y$$10$$abc");
    EXPECT_EQ(escapeDollars("$$"), "$$$$");
    EXPECT_EQ(escapeDollars("plain"), "plain");
}

// 3'723'004'005'006 ns is 3723 s plus 4 ms, 5 us and 6 ns, and 3723 s is 1h2m3s. Hours are the
// largest unit, so a day is 24h.
TEST(FormatDuration, WritesTheNonZeroPartsLargestFirst) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0s"},
        {1, "1ns"},
        {1'500'000'000, "1s500ms"},
        {90'000'000'000, "1m30s"},
        {3'600'000'000'000, "1h"},
        {3'723'004'005'006, "1h2m3s4ms5us6ns"},
        {86'400'000'000'000, "24h"},
        {18'446'744'073'709'551'615ull, "5124095h34m33s709ms551us615ns"},
    };
    for (const auto& [nanoseconds, text] : cases) EXPECT_EQ(formatDuration(nanoseconds), text) << nanoseconds;
    EXPECT_EQ(formatDurationOfSeconds(0), "0s");
    EXPECT_EQ(formatDurationOfSeconds(10), "10s");
    EXPECT_EQ(formatDurationOfSeconds(3661), "1h1m1s");
    // Beyond what nanoseconds could hold.
    EXPECT_EQ(formatDurationOfSeconds(36'000'000'000ull), "10000000h");
}

// The fraction has nine places before its trailing zeros go, so 1 gives 0.000000001 and
// 500'000'000 gives 0.5. The smallest int64 has no positive counterpart in its type; negating it
// there would overflow.
TEST(FormatBillionths, WritesADecimalWithoutTrailingZeros) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {500'000'000, "0.5"},
        {1'500'000'000, "1.5"},
        {2'000'000'000, "2"},
        {1, "0.000000001"},
        {123'456'789'012, "123.456789012"},
        {-250'000'000, "-0.25"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036.854775808"},
    };
    for (const auto& [billionths, text] : cases) EXPECT_EQ(formatBillionths(billionths), text) << billionths;
}

TEST(FormatExposedPort, LeavesOutOnlyTcp) {
    EXPECT_EQ(formatExposedPort("80/tcp"), "80");
    EXPECT_EQ(formatExposedPort("53/udp"), "53/udp");
    EXPECT_EQ(formatExposedPort("9/sctp"), "9/sctp");
    // A port without a protocol passes through as it is.
    EXPECT_EQ(formatExposedPort("8080"), "8080");
}

}  // namespace
}  // namespace compose
