// Well-formed JSON values, printed as docker prints them and put together as
// the inspection template does, must be cut exactly at each value's end:
// every record field comes out as the values say, whatever blanks, brackets
// and quotes their strings hold, and whatever members an object repeats.
// The input, NUL-separated: four JSON texts, a restart policy, a byte of
// layout choices, a retry count and six more JSON texts (tmpfs, network
// mode, image reference, image ID, Config, HostConfig); a text that is no
// JSON stands for a JSON string of its bytes.
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "docker/inspection.h"
#include "docker/json_value_end.h"
#include "fuzz_input.h"

namespace {

using Json = nlohmann::ordered_json;

// A JSON value as its text has it: an object keeps every member, repeated
// keys included, so that the printed output repeats them too.
struct Tree {
    enum class Kind { Scalar, Object, Array };
    Kind kind = Kind::Scalar;
    Json scalar;                    // Scalar: null, boolean, number or string
    std::vector<Json> keys;         // Object: the key of each element, a string
    std::vector<Tree> elements;     // Object and Array
};

// Builds a Tree from nlohmann's parse events; refuses nesting deeper than
// the reader takes, which the raw target covers.
class TreeBuilder : public nlohmann::json_sax<Json> {
public:
    bool null() override { return add(Json(nullptr)); }
    bool boolean(bool value) override { return add(Json(value)); }
    bool number_integer(number_integer_t value) override { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(Json(value)); }
    bool string(string_t& value) override { return add(Json(std::move(value))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Tree::Kind::Object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Tree::Kind::Array); }
    bool end_array() override { return close(); }
    bool key(string_t& value) override {
        key_ = std::move(value);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    Tree root;
    bool tooDeep = false;

private:
    Tree& place() {
        if (open_.empty()) return root;
        Tree& container = *open_.back();
        if (container.kind == Tree::Kind::Object) container.keys.emplace_back(std::move(key_));
        return container.elements.emplace_back();
    }
    bool add(Json value) {
        place().scalar = std::move(value);
        return true;
    }
    bool open(Tree::Kind kind) {
        if (open_.size() == docker::maxJSONNesting) {
            tooDeep = true;
            return false;
        }
        Tree& tree = place();
        tree.kind = kind;
        // Only the innermost open container grows, so the pointers to the
        // outer ones stay valid.
        open_.push_back(&tree);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Tree*> open_;
    std::string key_;
};

Tree readValue(const std::string& text) {
    TreeBuilder builder;
    if (Json::sax_parse(text, &builder)) return std::move(builder.root);
    Tree fallback;
    // Deeper nesting is refused on purpose; that is the raw target's concern.
    fallback.scalar = builder.tooDeep ? Json(nullptr) : Json(text);
    return fallback;
}

void print(const Tree& tree, bool ensureAscii, std::string& out) {
    auto printScalar = [&](const Json& value) { out += value.dump(-1, ' ', ensureAscii, Json::error_handler_t::replace); };
    if (tree.kind == Tree::Kind::Scalar) {
        printScalar(tree.scalar);
        return;
    }
    const bool isObject = tree.kind == Tree::Kind::Object;
    out += isObject ? '{' : '[';
    for (std::size_t index = 0; index < tree.elements.size(); ++index) {
        if (index > 0) out += ',';
        if (isObject) {
            printScalar(tree.keys[index]);
            out += ':';
        }
        print(tree.elements[index], ensureAscii, out);
    }
    out += isObject ? '}' : ']';
}

// The model reads the values through nlohmann's ordered_json, whose object
// keeps a repeated key in the place it first took with its last value: the
// reader's rule for every object (a record's repeated member replaces the
// earlier one, and mappings keep first place and last value). Checked once,
// so that a library that reads repeats otherwise cannot pass unnoticed.
void checkTheModelsRepeatRule() {
    static const bool checked = [] {
        const Json object = Json::parse(R"({"b":{"x":1},"a":2,"b":[3],"a":null})");
        const bool firstPlaceLastValue = object.size() == 2 && object.begin().key() == "b" &&
                                         object["b"] == Json::parse("[3]") && object["a"].is_null();
        if (!firstPlaceLastValue) fuzzing::failWith("ordered_json no longer keeps first place and last value");
        return true;
    }();
    (void)checked;
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::string readText(const Json* value) { return value && value->is_string() ? value->get<std::string>() : std::string(); }
std::string readTextMember(const Json& object, const char* key) { return readText(member(object, key)); }

bool readFlag(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// A JSON integer a 64-bit signed number holds; a float, a larger integer and
// any other value are none.
std::optional<std::int64_t> readInteger(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}
std::int64_t readNumber(const Json& object, const char* key) { return readInteger(object, key).value_or(0); }

// The strings of an array member; none when it is missing or no array.
std::vector<std::string> readTexts(const Json& object, const char* key) {
    std::vector<std::string> texts;
    const Json* array = member(object, key);
    if (!array || !array->is_array()) return texts;
    for (const Json& element : *array) {
        if (element.is_string()) texts.push_back(element.get<std::string>());
    }
    return texts;
}

// The keys of an object member, in their first places.
std::vector<std::string> readKeys(const Json& object, const char* key) {
    std::vector<std::string> keys;
    const Json* mapping = member(object, key);
    if (!mapping || !mapping->is_object()) return keys;
    for (const auto& item : mapping->items()) keys.push_back(item.key());
    return keys;
}

// An object member's keys with their texts (the empty text for any other value).
docker::TextPairs readPairs(const Json& object, const char* key) {
    docker::TextPairs pairs;
    const Json* mapping = member(object, key);
    if (!mapping || !mapping->is_object()) return pairs;
    for (const auto& item : mapping->items()) pairs.emplace_back(item.key(), readText(&item.value()));
    return pairs;
}

// The object elements of an array member, each read by readElement.
template <typename T, typename Read>
std::vector<T> readObjects(const Json& object, const char* key, Read readElement) {
    std::vector<T> records;
    const Json* array = member(object, key);
    if (!array || !array->is_array()) return records;
    for (const Json& element : *array) {
        if (element.is_object()) records.push_back(readElement(element));
    }
    return records;
}

// What docker's Config means, member by member; a member that is missing,
// null or of another shape is the empty value. Any other shape than an
// object is no Config at all.
std::optional<docker::ContainerConfig> describeConfig(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    docker::ContainerConfig config;
    config.Hostname = readTextMember(value, "Hostname");
    config.Domainname = readTextMember(value, "Domainname");
    config.User = readTextMember(value, "User");
    config.Tty = readFlag(value, "Tty");
    config.OpenStdin = readFlag(value, "OpenStdin");
    config.ExposedPorts = readKeys(value, "ExposedPorts");
    config.Cmd = readTexts(value, "Cmd");
    if (const Json* check = member(value, "Healthcheck"); check && check->is_object()) {
        config.Healthcheck.Test = readTexts(*check, "Test");
        config.Healthcheck.Interval = readNumber(*check, "Interval");
        config.Healthcheck.Timeout = readNumber(*check, "Timeout");
        config.Healthcheck.StartPeriod = readNumber(*check, "StartPeriod");
        config.Healthcheck.StartInterval = readNumber(*check, "StartInterval");
        config.Healthcheck.Retries = readNumber(*check, "Retries");
    }
    config.Entrypoint = readTexts(value, "Entrypoint");
    // podman 4 prints the entry point as one text.
    if (const Json* entrypoint = member(value, "Entrypoint"); entrypoint && entrypoint->is_string()) {
        config.JoinedEntrypoint = entrypoint->get<std::string>();
    }
    config.WorkingDir = readTextMember(value, "WorkingDir");
    config.Labels = readPairs(value, "Labels");
    config.StopSignal = readTextMember(value, "StopSignal");
    // podman prints the signal's number.
    if (std::optional<std::int64_t> number = readInteger(value, "StopSignal")) config.StopSignal = std::to_string(*number);
    config.StopTimeout = readInteger(value, "StopTimeout");
    config.MacAddress = readTextMember(value, "MacAddress");
    return config;
}

std::optional<docker::HostConfig> describeHost(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    docker::HostConfig host;
    host.CapAdd = readTexts(value, "CapAdd");
    host.CapDrop = readTexts(value, "CapDrop");
    host.Dns = readTexts(value, "Dns");
    host.DnsSearch = readTexts(value, "DnsSearch");
    host.DnsOptions = readTexts(value, "DnsOptions");
    host.ExtraHosts = readTexts(value, "ExtraHosts");
    host.SecurityOpt = readTexts(value, "SecurityOpt");
    host.GroupAdd = readTexts(value, "GroupAdd");
    host.DeviceCgroupRules = readTexts(value, "DeviceCgroupRules");
    host.Privileged = readFlag(value, "Privileged");
    host.ReadonlyRootfs = readFlag(value, "ReadonlyRootfs");
    host.Init = readFlag(value, "Init");
    host.OomKillDisable = readFlag(value, "OomKillDisable");
    host.Devices = readObjects<docker::DeviceMapping>(value, "Devices", [](const Json& device) {
        return docker::DeviceMapping{readTextMember(device, "PathOnHost"), readTextMember(device, "PathInContainer"),
                                     readTextMember(device, "CgroupPermissions")};
    });
    host.Sysctls = readPairs(value, "Sysctls");
    host.Ulimits = readObjects<docker::Ulimit>(value, "Ulimits", [](const Json& ulimit) {
        return docker::Ulimit{readTextMember(ulimit, "Name"), readNumber(ulimit, "Soft"), readNumber(ulimit, "Hard")};
    });
    host.ShmSize = readNumber(value, "ShmSize");
    if (const Json* logging = member(value, "LogConfig"); logging && logging->is_object()) {
        host.LogConfig = {readTextMember(*logging, "Type"), readPairs(*logging, "Config")};
    }
    host.PidMode = readTextMember(value, "PidMode");
    host.IpcMode = readTextMember(value, "IpcMode");
    host.UTSMode = readTextMember(value, "UTSMode");
    host.UsernsMode = readTextMember(value, "UsernsMode");
    host.CgroupParent = readTextMember(value, "CgroupParent");
    host.Runtime = readTextMember(value, "Runtime");
    host.CpusetCpus = readTextMember(value, "CpusetCpus");
    host.Memory = readNumber(value, "Memory");
    host.MemoryReservation = readNumber(value, "MemoryReservation");
    host.MemorySwap = readNumber(value, "MemorySwap");
    host.NanoCpus = readNumber(value, "NanoCpus");
    host.CpuShares = readNumber(value, "CpuShares");
    host.CpuPeriod = readNumber(value, "CpuPeriod");
    host.CpuQuota = readNumber(value, "CpuQuota");
    host.PidsLimit = readNumber(value, "PidsLimit");
    host.OomScoreAdj = readNumber(value, "OomScoreAdj");
    host.MemorySwappiness = readInteger(value, "MemorySwappiness");
    return host;
}

// Decimal digits only; anything else, and a count past 64 bits, counts as 0.
std::uint64_t readCount(const std::string& word) {
    std::uint64_t count = 0;
    if (word.find_first_not_of("0123456789") != std::string::npos) return 0;
    const auto [end, failure] = std::from_chars(word.data(), word.data() + word.size(), count);
    return failure == std::errc() && end == word.data() + word.size() ? count : 0;
}

constexpr std::size_t kPieceCount = 12;

// The texts of the template in order: four JSON values, the restart policy,
// the retry count, six JSON values.
struct Pieces {
    std::vector<Json> values;  // those written, in template order (at most ten)
    std::string policy;
    std::string retryCount;
    std::size_t written = 0;  // how many of the twelve pieces
};

// What docker's values mean for the record.
docker::Inspection describe(const Pieces& pieces) {
    docker::Inspection details;
    auto value = [&](std::size_t index) -> const Json* {
        return index < pieces.values.size() ? &pieces.values[index] : nullptr;
    };
    if (const Json* env = value(0); env && env->is_array()) {
        for (const Json& element : *env) {
            if (element.is_string()) details.Env.push_back(element.get<std::string>());
        }
    }
    if (const Json* networks = value(1); networks && networks->is_object()) {
        for (const auto& item : networks->items()) {
            docker::NetworkEndpoint& endpoint = details.Networks.emplace_back(docker::NetworkEndpoint{item.key()});
            if (!item.value().is_object()) continue;
            endpoint.Aliases = readTexts(item.value(), "Aliases");
            endpoint.Links = readTexts(item.value(), "Links");
            if (const Json* addresses = member(item.value(), "IPAMConfig"); addresses && addresses->is_object()) {
                endpoint.IPAMConfig = {readTextMember(*addresses, "IPv4Address"), readTextMember(*addresses, "IPv6Address")};
            }
        }
    }
    if (const Json* mounts = value(2); mounts && mounts->is_array()) {
        for (const Json& element : *mounts) {
            if (!element.is_object()) continue;
            const Json* destination = member(element, "Destination");
            if (!destination || !destination->is_string()) continue;
            const Json* readWrite = member(element, "RW");
            details.Mounts.push_back({readTextMember(element, "Type"), readTextMember(element, "Name"),
                                      readTextMember(element, "Source"), destination->get<std::string>(),
                                      readWrite && readWrite->is_boolean() && !readWrite->get<bool>(),
                                      readTextMember(element, "Propagation")});
        }
    }
    if (const Json* ports = value(3); ports && ports->is_object()) {
        for (const auto& item : ports->items()) {
            if (!item.value().is_array()) continue;
            for (const Json& binding : item.value()) {
                if (binding.is_object()) {
                    details.Ports.push_back({item.key(), readTextMember(binding, "HostIp"), readTextMember(binding, "HostPort")});
                }
            }
        }
    }
    if (pieces.written >= 5) {
        const std::size_t first = pieces.policy.find_first_not_of('"');
        const std::size_t last = pieces.policy.find_last_not_of('"');
        if (first != std::string::npos) details.RestartPolicy = pieces.policy.substr(first, last - first + 1);
    }
    if (pieces.written >= 6) details.MaximumRetryCount = readCount(pieces.retryCount);
    if (const Json* tmpfs = value(4); tmpfs && tmpfs->is_object()) {
        for (const auto& item : tmpfs->items()) details.Tmpfs.push_back({item.key(), readText(&item.value())});
    }
    if (const Json* mode = value(5)) details.NetworkMode = readText(mode);
    if (const Json* image = value(6)) details.ConfigImage = readText(image);
    // Reaching the image ID is what says the output is of the whole container.
    if (const Json* imageId = value(7)) details.ImageId = readText(imageId);
    if (const Json* config = value(8)) details.Config = describeConfig(*config);
    if (const Json* host = value(9)) details.Host = describeHost(*host);
    return details;
}

Json showOptional(const std::optional<std::int64_t>& number) { return number ? Json(*number) : Json(nullptr); }

Json showConfig(const docker::ContainerConfig& config) {
    const docker::HealthcheckSettings& check = config.Healthcheck;
    return {{"Hostname", config.Hostname},
            {"Domainname", config.Domainname},
            {"User", config.User},
            {"Tty", config.Tty},
            {"OpenStdin", config.OpenStdin},
            {"ExposedPorts", config.ExposedPorts},
            {"Cmd", config.Cmd},
            {"Healthcheck", {check.Test, check.Interval, check.Timeout, check.StartPeriod, check.StartInterval, check.Retries}},
            {"Entrypoint", config.Entrypoint},
            {"JoinedEntrypoint", config.JoinedEntrypoint ? Json(*config.JoinedEntrypoint) : Json(nullptr)},
            {"WorkingDir", config.WorkingDir},
            {"Labels", config.Labels},
            {"StopSignal", config.StopSignal},
            {"StopTimeout", showOptional(config.StopTimeout)},
            {"MacAddress", config.MacAddress}};
}

Json showHost(const docker::HostConfig& host) {
    Json devices = Json::array();
    for (const docker::DeviceMapping& device : host.Devices) {
        devices.push_back({device.PathOnHost, device.PathInContainer, device.CgroupPermissions});
    }
    Json ulimits = Json::array();
    for (const docker::Ulimit& ulimit : host.Ulimits) ulimits.push_back({ulimit.Name, ulimit.Soft, ulimit.Hard});
    return {{"CapAdd", host.CapAdd},
            {"CapDrop", host.CapDrop},
            {"Dns", host.Dns},
            {"DnsSearch", host.DnsSearch},
            {"DnsOptions", host.DnsOptions},
            {"ExtraHosts", host.ExtraHosts},
            {"SecurityOpt", host.SecurityOpt},
            {"GroupAdd", host.GroupAdd},
            {"DeviceCgroupRules", host.DeviceCgroupRules},
            {"Privileged", host.Privileged},
            {"ReadonlyRootfs", host.ReadonlyRootfs},
            {"Init", host.Init},
            {"OomKillDisable", host.OomKillDisable},
            {"Devices", devices},
            {"Sysctls", host.Sysctls},
            {"Ulimits", ulimits},
            {"ShmSize", host.ShmSize},
            {"LogConfig", {host.LogConfig.Type, host.LogConfig.Config}},
            {"PidMode", host.PidMode},
            {"IpcMode", host.IpcMode},
            {"UTSMode", host.UTSMode},
            {"UsernsMode", host.UsernsMode},
            {"CgroupParent", host.CgroupParent},
            {"Runtime", host.Runtime},
            {"CpusetCpus", host.CpusetCpus},
            {"Memory", host.Memory},
            {"MemoryReservation", host.MemoryReservation},
            {"MemorySwap", host.MemorySwap},
            {"NanoCpus", host.NanoCpus},
            {"CpuShares", host.CpuShares},
            {"CpuPeriod", host.CpuPeriod},
            {"CpuQuota", host.CpuQuota},
            {"PidsLimit", host.PidsLimit},
            {"OomScoreAdj", host.OomScoreAdj},
            {"MemorySwappiness", showOptional(host.MemorySwappiness)}};
}

std::string describeDetails(const docker::Inspection& details) {
    Json shown = Json::object();
    shown["env"] = details.Env;
    for (const docker::NetworkEndpoint& endpoint : details.Networks) {
        shown["networks"].push_back({endpoint.Name, endpoint.Aliases, endpoint.Links, endpoint.IPAMConfig.IPv4Address,
                                     endpoint.IPAMConfig.IPv6Address});
    }
    for (const docker::Mount& mount : details.Mounts) {
        shown["volumes"].push_back({mount.Type, mount.Name, mount.Source, mount.Destination, mount.ReadOnly, mount.Propagation});
    }
    for (const docker::PortBinding& port : details.Ports) {
        shown["ports"].push_back({port.ContainerPort, port.HostIp, port.HostPort});
    }
    shown["restart"] = details.RestartPolicy;
    shown["retries"] = details.MaximumRetryCount;
    for (const docker::TmpfsMount& tmpfs : details.Tmpfs) shown["tmpfs"].push_back({tmpfs.Path, tmpfs.Options});
    shown["network mode"] = details.NetworkMode;
    shown["image"] = details.ConfigImage;
    shown["image ID"] = details.ImageId ? Json(*details.ImageId) : Json(nullptr);
    shown["config"] = details.Config ? showConfig(*details.Config) : Json(nullptr);
    shown["host config"] = details.Host ? showHost(*details.Host) : Json(nullptr);
    return shown.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string removeBreaksAndBlanks(const std::string& text) {
    std::string word;
    for (char c : text) {
        if (c != ' ' && c != '\r' && c != '\n') word += c;
    }
    return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkTheModelsRepeatRule();
    std::vector<std::string> texts = fuzzing::splitAtNul(data, size);
    texts.resize(13);
    // texts: four JSON values, policy, layout byte, retry count, six JSON values.
    const unsigned layout = texts[5].empty() ? 0 : static_cast<unsigned char>(texts[5][0]);
    const bool ensureAscii = layout & 1;
    const bool endWithLineFeed = (layout & 0x80) == 0;

    Pieces pieces;
    // Half the time all twelve pieces; otherwise the output ends early.
    pieces.written = (layout >> 1) % 16 < 8 ? kPieceCount : (layout >> 1) % kPieceCount;
    pieces.policy = removeBreaksAndBlanks(texts[4]);
    pieces.retryCount = removeBreaksAndBlanks(texts[6]);
    const std::size_t jsonTexts[] = {0, 1, 2, 3, 7, 8, 9, 10, 11, 12};

    std::string output;
    for (std::size_t piece = 0; piece < pieces.written; ++piece) {
        if (piece == 4) {
            output += " " + pieces.policy;
            continue;
        }
        if (piece == 5) {
            output += " " + pieces.retryCount;
            continue;
        }
        const std::size_t valueIndex = piece < 4 ? piece : piece - 2;
        // Printed once, then read back, so the expectation holds the value
        // exactly as written (invalid UTF-8 in a string becomes U+FFFD).
        std::string printed;
        print(readValue(texts[jsonTexts[valueIndex]]), ensureAscii, printed);
        pieces.values.push_back(Json::parse(printed));
        // Blanks before a value are skipped: up to two before the first, one
        // to three before the others.
        output.append((piece == 0 ? 0 : 1) + ((layout >> (4 + piece % 3)) & 1) + ((layout >> 6) & 1), ' ');
        output += printed;
    }
    if (endWithLineFeed) output += "\n";

    const docker::InspectResult result = docker::readInspectionOutput(output);
    if (result.error) fuzzing::failWith("valid output " + fuzzing::showBytes(output) + " failed: " + *result.error);
    const docker::Inspection expected = describe(pieces);
    if (result.inspection != expected) {
        fuzzing::failWith("output " + fuzzing::showBytes(output) + "\nread as  " + describeDetails(result.inspection) +
                          "\nexpected " + describeDetails(expected));
    }
    return 0;
}
