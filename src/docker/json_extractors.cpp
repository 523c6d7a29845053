#include "docker/json_extractors.h"

#include <algorithm>
#include <memory_resource>
#include <unordered_map>
#include <utility>

#include "docker/config_bindings.h"
#include "docker/json_fields.h"
#include "docker/json_quick_reader.h"
#include "docker/json_visitor.h"

namespace docker {

namespace {

// Members of one object in the order of their first appearance, each holding
// what its last appearance said. The index keeps a repeated key from costing
// a scan over all earlier members.
template <typename T>
class MembersInOrder {
public:
    // Starts the member afresh and gives its place.
    std::size_t restart(std::string key) {
        auto [found, inserted] = indexOfKey_.try_emplace(key, members_.size());
        if (inserted) {
            members_.emplace_back(std::move(key), T{});
        } else {
            members_[found->second].second = T{};
        }
        return found->second;
    }
    T& at(std::size_t place) { return members_[place].second; }
    std::vector<std::pair<std::string, T>>& members() { return members_; }

private:
    std::vector<std::pair<std::string, T>> members_;
    std::unordered_map<std::string, std::size_t> indexOfKey_;
};

bool isArray(const JSONFrame& frame) {
    return !frame.IsObject;
}

// A member of the top object: path [object].
bool isTopMember(const JSONPath& path) {
    return path.size() == 1 && path[0].IsObject;
}

template <typename Reader>
auto readWith(std::string_view json) -> JSONReading<decltype(std::declval<Reader&>().result())> {
    std::optional<Reader> reader;
    if (auto error = readJSON(json, reader)) return {{}, std::move(error)};
    return {reader->result(), std::nullopt};
}

class StringArrayReader : public JSONVisitor {
public:
    void onText(const JSONPath& path, std::string& text) override {
        if (path.size() == 1 && isArray(path[0])) strings_.push_back(std::move(text));
    }
    std::vector<std::string> result() { return std::move(strings_); }

private:
    std::vector<std::string> strings_;
};

// The networks object: an endpoint per member, read by the endpoint binding.
class NetworksReader : public JSONVisitor {
public:
    void onKey(const JSONPath& path) override {
        if (isTopMember(path)) {
            current_ = networks_.restart(path[0].Key);
        } else if (JSONFrames endpoint = endpointFrames(path); !endpoint.empty()) {
            networkEndpointBinding().onKey(networks_.at(current_), endpoint);
        }
    }
    void onOpen(const JSONPath& path, bool isObject) override {
        if (JSONFrames endpoint = endpointFrames(path); !endpoint.empty()) {
            networkEndpointBinding().onOpen(networks_.at(current_), endpoint, isObject);
        }
    }
    void onText(const JSONPath& path, std::string& text) override {
        if (JSONFrames endpoint = endpointFrames(path); !endpoint.empty()) {
            networkEndpointBinding().onText(networks_.at(current_), endpoint, text);
        }
    }

    std::vector<NetworkEndpoint> result() {
        std::vector<NetworkEndpoint> endpoints;
        endpoints.reserve(networks_.members().size());
        for (auto& [name, endpoint] : networks_.members()) {
            networkEndpointBinding().finish(endpoint);
            endpoint.Name = std::move(name);
            endpoints.push_back(std::move(endpoint));
        }
        return endpoints;
    }

private:
    // From the endpoint's own frame on, for events inside a network's value.
    static JSONFrames endpointFrames(const JSONPath& path) {
        if (path.size() < 2 || !path[0].IsObject) return {};
        return JSONFrames(path).subspan(1);
    }

    MembersInOrder<NetworkEndpoint> networks_;
    std::size_t current_ = 0;
};

class MountsReader : public JSONVisitor {
public:
    void onOpen(const JSONPath& path, bool isObject) override {
        if (isObject && isMountsArray(path)) draft_ = {};
    }
    void onKey(const JSONPath& path) override {
        if (!isMountMember(path)) return;
        const std::string& key = path[1].Key;
        if (key == "RW") draft_.mount.ReadOnly = false;
        if (key == "Destination") draft_.hasDestination = false;
        if (std::string* field = textField(key)) field->clear();
    }
    void onText(const JSONPath& path, std::string& text) override {
        if (!isMountMember(path)) return;
        const std::string& key = path[1].Key;
        if (key == "Destination") draft_.hasDestination = true;
        if (std::string* field = textField(key)) *field = std::move(text);
    }
    void onBoolean(const JSONPath& path, bool value) override {
        if (isMountMember(path) && path[1].Key == "RW") draft_.mount.ReadOnly = !value;
    }
    void onClose(const JSONPath& path, bool isObject) override {
        if (isObject && isMountsArray(path) && draft_.hasDestination) mounts_.push_back(std::move(draft_.mount));
    }
    std::vector<Mount> result() { return std::move(mounts_); }

private:
    static bool isMountsArray(const JSONPath& path) { return path.size() == 1 && isArray(path[0]); }
    // path [array, object (mount)]
    static bool isMountMember(const JSONPath& path) {
        return path.size() == 2 && isArray(path[0]) && path[1].IsObject;
    }

    std::string* textField(const std::string& key) {
        if (key == "Type") return &draft_.mount.Type;
        if (key == "Name") return &draft_.mount.Name;
        if (key == "Source") return &draft_.mount.Source;
        if (key == "Destination") return &draft_.mount.Destination;
        if (key == "Propagation") return &draft_.mount.Propagation;
        return nullptr;
    }

    struct Draft {
        Mount mount;
        bool hasDestination = false;
    };
    Draft draft_;
    std::vector<Mount> mounts_;
};

// Reads every binding straight into one list, its port's key included, so a
// port costs no list of its own: docker's port ranges make tens of thousands.
// A repeated key is rare; only then is the list sorted into place.
class PortsReader : public JSONVisitor {
public:
    void onKey(const JSONPath& path) override {
        if (isTopMember(path)) {
            startPort(path[0].Key);
        } else if (std::string* field = bindingField(path)) {
            field->clear();
        }
    }
    // A binding goes into the list as it opens and is filled in place.
    void onOpen(const JSONPath& path, bool isObject) override {
        if (isObject && isBindingList(path)) {
            bindings_.emplace_back().ContainerPort = path[0].Key;
            placeOfBinding_.push_back(currentPlace_);
        }
    }
    void onText(const JSONPath& path, std::string& text) override {
        if (std::string* field = bindingField(path)) *field = std::move(text);
    }

    std::vector<PortBinding> result() {
        if (!anyKeyRepeated_) return std::move(bindings_);
        // Keep what each key's last appearance gave, at the key's first place.
        std::vector<std::size_t> kept;
        for (std::size_t index = 0; index < bindings_.size(); ++index) {
            if (index >= latestStartOfPlace_[placeOfBinding_[index]]) kept.push_back(index);
        }
        std::stable_sort(kept.begin(), kept.end(),
                         [&](std::size_t a, std::size_t b) { return placeOfBinding_[a] < placeOfBinding_[b]; });
        std::vector<PortBinding> bindings;
        bindings.reserve(kept.size());
        for (std::size_t index : kept) bindings.push_back(std::move(bindings_[index]));
        return bindings;
    }

private:
    // A key seen before keeps its place; its earlier bindings are overwritten.
    void startPort(const std::string& key) {
        auto [found, inserted] = placeOfPort_.try_emplace(key, latestStartOfPlace_.size());
        currentPlace_ = found->second;
        if (inserted) {
            latestStartOfPlace_.push_back(bindings_.size());
        } else {
            latestStartOfPlace_[currentPlace_] = bindings_.size();
            anyKeyRepeated_ = true;
        }
    }

    // path [object, array (bindings of one port)]
    static bool isBindingList(const JSONPath& path) {
        return path.size() == 2 && path[0].IsObject && isArray(path[1]);
    }
    // path [object, array, object (binding)] at "HostIp" or "HostPort"
    std::string* bindingField(const JSONPath& path) {
        if (path.size() != 3 || !path[0].IsObject || !isArray(path[1]) || !path[2].IsObject) return nullptr;
        if (path[2].Key == "HostIp") return &bindings_.back().HostIp;
        if (path[2].Key == "HostPort") return &bindings_.back().HostPort;
        return nullptr;
    }

    std::vector<PortBinding> bindings_;  // in reading order
    std::vector<std::size_t> placeOfBinding_;
    // Each key's place, by first appearance. The entries live as long as the
    // reader, so they come from one arena instead of one allocation per port.
    std::pmr::monotonic_buffer_resource arena_;
    std::pmr::unordered_map<std::string, std::size_t> placeOfPort_{&arena_};
    // Per place: the index in bindings_ where its key's latest appearance began.
    std::vector<std::size_t> latestStartOfPlace_;
    std::size_t currentPlace_ = 0;
    bool anyKeyRepeated_ = false;
};

class TmpfsReader : public JSONVisitor {
public:
    void onKey(const JSONPath& path) override {
        if (isTopMember(path)) current_ = members_.restart(path[0].Key);
    }
    void onText(const JSONPath& path, std::string& text) override {
        if (isTopMember(path)) members_.at(current_) = std::move(text);
    }

    std::vector<TmpfsMount> result() {
        std::vector<TmpfsMount> mounts;
        for (auto& [path, options] : members_.members()) mounts.push_back({std::move(path), std::move(options)});
        return mounts;
    }

private:
    MembersInOrder<std::string> members_;
    std::size_t current_ = 0;
};

class TextReader : public JSONVisitor {
public:
    void onText(const JSONPath& path, std::string& value) override {
        if (path.empty()) text_ = std::move(value);
    }
    std::string result() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

JSONReading<std::vector<std::string>> parseJSONStringArray(std::string_view json) {
    return readWith<StringArrayReader>(json);
}

JSONReading<std::vector<NetworkEndpoint>> parseJSONNetworks(std::string_view json) {
    return readWith<NetworksReader>(json);
}

JSONReading<std::vector<Mount>> parseJSONVolumeMounts(std::string_view json) { return readWith<MountsReader>(json); }

JSONReading<std::vector<PortBinding>> parseJSONPorts(std::string_view json) { return readWith<PortsReader>(json); }

JSONReading<std::vector<TmpfsMount>> parseJSONTmpfs(std::string_view json) { return readWith<TmpfsReader>(json); }

JSONReading<std::string> parseJSONText(std::string_view json) { return readWith<TextReader>(json); }

JSONReading<std::optional<ContainerConfig>> parseJSONConfig(std::string_view json) {
    RecordReading<ContainerConfig> reading = readRecord(json, containerConfigBinding());
    return {std::move(reading.record), std::move(reading.error)};
}

JSONReading<std::optional<HostConfig>> parseJSONHostConfig(std::string_view json) {
    RecordReading<HostConfig> reading = readRecord(json, hostConfigBinding());
    return {std::move(reading.record), std::move(reading.error)};
}

}  // namespace docker
