#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "docker/container.h"

namespace compose {

// How docker's values are spelled in a compose file.

// Compose substitutes $NAME and ${NAME} in values; "$$" is its literal dollar.
std::string escapeDollars(std::string_view text);

// "SOURCE:DESTINATION[:ro]" for bind mounts and pipes, "NAME:DESTINATION[:ro]"
// for named volumes, "DESTINATION" for everything else. A bind mount's
// propagation other than docker's default rprivate follows as
// ":PROPAGATION", or ":ro,PROPAGATION".
std::string formatMount(const docker::Mount& mount);

// "[HOSTIP:]HOSTPORT:PORT[/PROTO]", with IPv6 addresses in brackets and the
// protocol only when it is not tcp.
std::string formatPort(const docker::PortBinding& binding);

// A container port key as compose's `expose` takes it: "80/tcp" → "80",
// other protocols kept ("53/udp").
std::string formatExposedPort(std::string_view portKey);

// A ulimit name as compose and both engines take it: podman reports the
// kernel's name, "RLIMIT_NOFILE", for what they call "nofile".
std::string formatUlimitName(const std::string& name);

// A duration as compose reads it: the non-zero parts among h, m, s, ms, us
// and ns, largest first, each a whole number ("1m30s", "1s500ms"); "0s" for
// none. Negative durations have no such form and are not asked for.
std::string formatDuration(std::uint64_t nanoseconds);
std::string formatDurationOfSeconds(std::uint64_t seconds);

// Billionths as a decimal number without trailing zeros: 500000000 → "0.5",
// 2000000000 → "2"; a negative count keeps its sign.
std::string formatBillionths(std::int64_t billionths);

}  // namespace compose
