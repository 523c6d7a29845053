#include "compose/formats.h"

#include "text/ascii.h"

namespace compose {
namespace {

// The parts of a duration below one second, as its last three parts.
void appendSubsecondParts(std::string& text, std::uint64_t nanoseconds) {
    constexpr struct {
        std::uint64_t size;
        const char* unit;
    } parts[] = {{1'000'000, "ms"}, {1'000, "us"}, {1, "ns"}};
    for (const auto& part : parts) {
        std::uint64_t count = nanoseconds / part.size;
        nanoseconds %= part.size;
        if (count != 0) text += std::to_string(count) + part.unit;
    }
}

void appendWholeParts(std::string& text, std::uint64_t seconds) {
    constexpr struct {
        std::uint64_t size;
        const char* unit;
    } parts[] = {{3600, "h"}, {60, "m"}, {1, "s"}};
    for (const auto& part : parts) {
        std::uint64_t count = seconds / part.size;
        seconds %= part.size;
        if (count != 0) text += std::to_string(count) + part.unit;
    }
}

}  // namespace

std::string escapeDollars(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    // Whole runs up to and including each dollar, then the dollar once more.
    for (std::size_t dollar = text.find('$'); dollar != std::string_view::npos; dollar = text.find('$')) {
        escaped.append(text.substr(0, dollar + 1));
        escaped += '$';
        text.remove_prefix(dollar + 1);
    }
    escaped.append(text);
    return escaped;
}

std::string formatMount(const docker::Mount& mount) {
    std::string source;
    if (mount.Type == "bind" || mount.Type == "npipe") source = mount.Source;
    if (mount.Type == "volume") source = mount.Name;
    // Without a source the mount can only be recreated as an anonymous volume;
    // ":DESTINATION" would be refused by compose.
    if (source.empty()) return mount.Destination;
    std::string text = source + ":" + mount.Destination;
    // rprivate is docker's default; any other propagation must be asked for.
    bool keepsPropagation = mount.Type == "bind" && !mount.Propagation.empty() && mount.Propagation != "rprivate";
    if (mount.ReadOnly && keepsPropagation) {
        text += ":ro," + mount.Propagation;
    } else if (mount.ReadOnly) {
        text += ":ro";
    } else if (keepsPropagation) {
        text += ":" + mount.Propagation;
    }
    return text;
}

std::string formatPort(const docker::PortBinding& binding) {
    std::string_view containerPort = binding.ContainerPort;
    std::string_view protocol;
    if (size_t slash = containerPort.rfind('/'); slash != std::string_view::npos) {
        protocol = containerPort.substr(slash + 1);
        containerPort = containerPort.substr(0, slash);
    }

    // Appended piece by piece: a container of many ports formats each one.
    std::string text;
    if (!binding.HostIp.empty()) {
        const bool isIPv6 = binding.HostIp.find(':') != std::string::npos;
        if (isIPv6) text += '[';
        text += binding.HostIp;
        text += isIPv6 ? "]:" : ":";
    }
    if (!binding.HostPort.empty()) {
        text += binding.HostPort;
        text += ':';
    } else if (!text.empty()) {
        text += ':';  // HOSTIP::PORT lets docker pick the host port on that address
    }
    text += containerPort;
    if (!protocol.empty() && protocol != "tcp") {
        text += '/';
        text += protocol;
    }
    return text;
}

std::string formatExposedPort(std::string_view portKey) {
    if (portKey.ends_with("/tcp")) portKey.remove_suffix(4);
    return std::string(portKey);
}

std::string formatUlimitName(const std::string& name) {
    constexpr std::string_view kernelPrefix = "RLIMIT_";
    if (!name.starts_with(kernelPrefix) || name.size() == kernelPrefix.size()) return name;
    return text::toAsciiLower(std::string_view(name).substr(kernelPrefix.size()));
}

std::string formatDuration(std::uint64_t nanoseconds) {
    std::string text;
    appendWholeParts(text, nanoseconds / 1'000'000'000);
    appendSubsecondParts(text, nanoseconds % 1'000'000'000);
    return text.empty() ? "0s" : text;
}

std::string formatDurationOfSeconds(std::uint64_t seconds) {
    std::string text;
    appendWholeParts(text, seconds);
    return text.empty() ? "0s" : text;
}

std::string formatBillionths(std::int64_t billionths) {
    // In unsigned arithmetic the most negative count has a magnitude too.
    const bool negative = billionths < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(billionths) : static_cast<std::uint64_t>(billionths);
    std::string text;
    if (negative) text += '-';
    text += std::to_string(magnitude / 1'000'000'000);
    std::string fraction = std::to_string(magnitude % 1'000'000'000);
    if (fraction == "0") return text;
    fraction.insert(0, 9 - fraction.size(), '0');
    while (fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

}  // namespace compose
