#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docker/json_quick_reader.h"
#include "docker/json_visitor.h"
#include "docker/text_pairs.h"

namespace docker {

// Reads a JSON object into a record in one pass, member by member: each
// member a record cares about is bound by name to one of its fields, and
// every other member (HostConfig's tens of thousands of port bindings, say)
// is passed over without being kept. A member of another shape than its
// field reads (a text where a list belongs) leaves the field empty; a
// repeated member replaces the earlier one; a text mapping keeps each key in
// the place it first took, with its last value.

// The containers inside one member's value around an event, outermost
// first; empty for the value itself.
using JSONFrames = std::span<const JSONFrame>;

// What one member's value does to its field of a record of type T.
template <typename T>
class FieldBinding {
public:
    virtual ~FieldBinding() = default;
    // The member appears (again): the field starts afresh.
    virtual void reset(T& record) const = 0;
    // The object holding the member has been read whole.
    virtual void finish(T&) const {}
    virtual void onKey(T&, JSONFrames) const {}
    virtual void onOpen(T&, JSONFrames, bool /*isObject*/) const {}
    virtual void onText(T&, JSONFrames, std::string&) const {}
    virtual void onInteger(T&, JSONFrames, std::int64_t) const {}
    virtual void onBoolean(T&, JSONFrames, bool) const {}
};

// The bound members of an object read into a record of type T. Built once
// per record type and only read afterwards; copies share their bindings.
template <typename T>
class ObjectBinding {
public:
    ObjectBinding& text(std::string_view name, std::string T::*field);
    // The same, and an integer in the text's place as its decimal text.
    ObjectBinding& textOrInteger(std::string_view name, std::string T::*field);
    ObjectBinding& boolean(std::string_view name, bool T::*field);
    ObjectBinding& integer(std::string_view name, std::int64_t T::*field);
    // null and any other shape read as no number, told apart from 0.
    ObjectBinding& optionalInteger(std::string_view name, std::optional<std::int64_t> T::*field);
    // The texts of an array; other elements are skipped.
    ObjectBinding& textList(std::string_view name, std::vector<std::string> T::*field);
    // The same, and a text in the array's place into a field of its own, told
    // apart from an array (none when the member is not a text).
    ObjectBinding& textListOrText(std::string_view name, std::vector<std::string> T::*listField,
                                  std::optional<std::string> T::*textField);
    // The member names of an object.
    ObjectBinding& keys(std::string_view name, std::vector<std::string> T::*field);
    // The members of an object with their texts; a value that is not a text
    // reads as the empty text.
    ObjectBinding& textPairs(std::string_view name, TextPairs T::*field);
    template <typename U>
    ObjectBinding& object(std::string_view name, U T::*field, const ObjectBinding<U>& binding);
    // One record per object of an array; other elements are skipped.
    template <typename U>
    ObjectBinding& objectList(std::string_view name, std::vector<U> T::*field, const ObjectBinding<U>& binding);

    // Events of the object being read; frames[0] is the object's own frame.
    void onKey(T& record, JSONFrames frames) const {
        const FieldBinding<T>* field = find(frames);
        if (field == nullptr) return;
        if (frames.size() == 1) {
            field->reset(record);
        } else {
            field->onKey(record, frames.subspan(1));
        }
    }
    void onOpen(T& record, JSONFrames frames, bool isObject) const {
        if (const FieldBinding<T>* field = find(frames)) field->onOpen(record, frames.subspan(1), isObject);
    }
    void onText(T& record, JSONFrames frames, std::string& text) const {
        if (const FieldBinding<T>* field = find(frames)) field->onText(record, frames.subspan(1), text);
    }
    void onInteger(T& record, JSONFrames frames, std::int64_t value) const {
        if (const FieldBinding<T>* field = find(frames)) field->onInteger(record, frames.subspan(1), value);
    }
    void onBoolean(T& record, JSONFrames frames, bool value) const {
        if (const FieldBinding<T>* field = find(frames)) field->onBoolean(record, frames.subspan(1), value);
    }
    void finish(T& record) const {
        for (const Member& member : members_) member.field->finish(record);
    }

    // The binding of the member named key, or nullptr. Every member of
    // every object docker prints is looked up: among the few names of its
    // length, not through some forty names.
    const FieldBinding<T>* field(const std::string& key) const {
        if (key.size() >= membersByLength_.size()) return nullptr;
        for (std::size_t index : membersByLength_[key.size()]) {
            if (members_[index].name == key) return members_[index].field.get();
        }
        return nullptr;
    }

private:
    struct Member {
        std::string_view name;
        std::shared_ptr<const FieldBinding<T>> field;
    };

    // The member whose value the event belongs to, when it is bound.
    const FieldBinding<T>* find(JSONFrames frames) const {
        if (frames.empty() || !frames[0].IsObject) return nullptr;
        return field(frames[0].Key);
    }

    ObjectBinding& bind(std::string_view name, std::shared_ptr<const FieldBinding<T>> field) {
        if (name.size() >= membersByLength_.size()) membersByLength_.resize(name.size() + 1);
        membersByLength_[name.size()].push_back(members_.size());
        members_.push_back({name, std::move(field)});
        return *this;
    }

    std::vector<Member> members_;
    // Positions in members_ by the length of their names (positions, so a
    // copy's index holds for the copy).
    std::vector<std::vector<std::size_t>> membersByLength_;
};

// Reads one JSON value that should be an object into a record: nothing when
// it is not an object (null included), or why the text is not JSON.
template <typename T>
struct RecordReading {
    std::optional<T> record;
    std::optional<std::string> error;
};

template <typename T>
RecordReading<T> readRecord(std::string_view json, const ObjectBinding<T>& binding);

namespace json_fields_detail {

// Keeps each key in the place it first took, with the value of its last
// appearance. Sorting the positions by key finds every repeat at once, so a
// hostile object of many repeated keys costs n log n, not n squared.
inline void keepFirstPlaceAndLastValue(TextPairs& pairs) {
    // docker prints an object's keys in ascending order: then none repeats.
    auto keyOrder = [](const auto& left, const auto& right) { return left.first < right.first; };
    auto notAfter = [&](const auto& left, const auto& right) { return !keyOrder(left, right); };
    if (std::adjacent_find(pairs.begin(), pairs.end(), notAfter) == pairs.end()) return;
    std::vector<std::size_t> order(pairs.size());
    for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t left, std::size_t right) { return keyOrder(pairs[left], pairs[right]); });
    std::vector<bool> dropped(pairs.size(), false);
    bool anyRepeat = false;
    // Each run of equal keys, in the order they stand: the first place takes
    // the last value.
    for (std::size_t runStart = 0, runEnd = 0; runStart < order.size(); runStart = runEnd) {
        runEnd = runStart + 1;
        while (runEnd < order.size() && pairs[order[runEnd]].first == pairs[order[runStart]].first) ++runEnd;
        if (runEnd - runStart < 2) continue;
        anyRepeat = true;
        pairs[order[runStart]].second = std::move(pairs[order[runEnd - 1]].second);
        for (std::size_t repeat = runStart + 1; repeat < runEnd; ++repeat) dropped[order[repeat]] = true;
    }
    if (!anyRepeat) return;
    std::size_t kept = 0;
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        if (dropped[index]) continue;
        if (kept != index) pairs[kept] = std::move(pairs[index]);
        ++kept;
    }
    pairs.resize(kept);
}

inline bool isArrayFrame(const JSONFrame& frame) { return !frame.IsObject; }

template <typename T>
class TextField : public FieldBinding<T> {
public:
    explicit TextField(std::string T::*field) : field_(field) {}
    void reset(T& record) const override { (record.*field_).clear(); }
    void onText(T& record, JSONFrames inner, std::string& text) const override {
        if (inner.empty()) record.*field_ = std::move(text);
    }

protected:
    std::string T::*field_;
};

template <typename T>
class BooleanField : public FieldBinding<T> {
public:
    explicit BooleanField(bool T::*field) : field_(field) {}
    void reset(T& record) const override { record.*field_ = false; }
    void onBoolean(T& record, JSONFrames inner, bool value) const override {
        if (inner.empty()) record.*field_ = value;
    }

private:
    bool T::*field_;
};

template <typename T>
class TextOrIntegerField : public TextField<T> {
public:
    using TextField<T>::TextField;
    void onInteger(T& record, JSONFrames inner, std::int64_t value) const override {
        if (inner.empty()) record.*this->field_ = std::to_string(value);
    }
};

template <typename T>
class IntegerField : public FieldBinding<T> {
public:
    explicit IntegerField(std::int64_t T::*field) : field_(field) {}
    void reset(T& record) const override { record.*field_ = 0; }
    void onInteger(T& record, JSONFrames inner, std::int64_t value) const override {
        if (inner.empty()) record.*field_ = value;
    }

private:
    std::int64_t T::*field_;
};

template <typename T>
class OptionalIntegerField : public FieldBinding<T> {
public:
    explicit OptionalIntegerField(std::optional<std::int64_t> T::*field) : field_(field) {}
    void reset(T& record) const override { (record.*field_).reset(); }
    void onInteger(T& record, JSONFrames inner, std::int64_t value) const override {
        if (inner.empty()) record.*field_ = value;
    }

private:
    std::optional<std::int64_t> T::*field_;
};

template <typename T>
class TextListField : public FieldBinding<T> {
public:
    explicit TextListField(std::vector<std::string> T::*field) : field_(field) {}
    void reset(T& record) const override { (record.*field_).clear(); }
    void onText(T& record, JSONFrames inner, std::string& text) const override {
        if (inner.size() == 1 && isArrayFrame(inner[0])) (record.*field_).push_back(std::move(text));
    }

private:
    std::vector<std::string> T::*field_;
};

template <typename T>
class TextListOrTextField : public FieldBinding<T> {
public:
    TextListOrTextField(std::vector<std::string> T::*listField, std::optional<std::string> T::*textField)
        : list_(listField), text_(textField) {}
    void reset(T& record) const override {
        list_.reset(record);
        (record.*text_).reset();
    }
    void onText(T& record, JSONFrames inner, std::string& text) const override {
        if (inner.empty()) {
            record.*text_ = std::move(text);
        } else {
            list_.onText(record, inner, text);
        }
    }

private:
    TextListField<T> list_;
    std::optional<std::string> T::*text_;
};

template <typename T>
class KeysField : public FieldBinding<T> {
public:
    explicit KeysField(std::vector<std::string> T::*field) : field_(field) {}
    void reset(T& record) const override { (record.*field_).clear(); }
    void onKey(T& record, JSONFrames inner) const override {
        if (inner.size() == 1 && inner[0].IsObject) (record.*field_).push_back(inner[0].Key);
    }
    // A repeated key keeps its first place.
    void finish(T& record) const override {
        std::vector<std::string>& keys = record.*field_;
        if (std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end()) return;
        TextPairs pairs;
        pairs.reserve(keys.size());
        for (std::string& key : keys) pairs.emplace_back(std::move(key), std::string());
        keepFirstPlaceAndLastValue(pairs);
        keys.clear();
        for (auto& pair : pairs) keys.push_back(std::move(pair.first));
    }

private:
    std::vector<std::string> T::*field_;
};

template <typename T>
class TextPairsField : public FieldBinding<T> {
public:
    explicit TextPairsField(TextPairs T::*field) : field_(field) {}
    void reset(T& record) const override { (record.*field_).clear(); }
    void onKey(T& record, JSONFrames inner) const override {
        if (inner.size() == 1 && inner[0].IsObject) (record.*field_).emplace_back(inner[0].Key, std::string());
    }
    void onText(T& record, JSONFrames inner, std::string& text) const override {
        if (inner.size() == 1 && inner[0].IsObject && !(record.*field_).empty()) {
            (record.*field_).back().second = std::move(text);
        }
    }
    void finish(T& record) const override { keepFirstPlaceAndLastValue(record.*field_); }

private:
    TextPairs T::*field_;
};

template <typename T, typename U>
class ObjectField : public FieldBinding<T> {
public:
    ObjectField(U T::*field, const ObjectBinding<U>& binding) : field_(field), binding_(binding) {}
    void reset(T& record) const override { record.*field_ = U{}; }
    void finish(T& record) const override { binding_.finish(record.*field_); }
    void onKey(T& record, JSONFrames inner) const override { binding_.onKey(record.*field_, inner); }
    void onOpen(T& record, JSONFrames inner, bool isObject) const override {
        if (!inner.empty()) binding_.onOpen(record.*field_, inner, isObject);
    }
    void onText(T& record, JSONFrames inner, std::string& text) const override {
        binding_.onText(record.*field_, inner, text);
    }
    void onInteger(T& record, JSONFrames inner, std::int64_t value) const override {
        binding_.onInteger(record.*field_, inner, value);
    }
    void onBoolean(T& record, JSONFrames inner, bool value) const override {
        binding_.onBoolean(record.*field_, inner, value);
    }

private:
    U T::*field_;
    const ObjectBinding<U>& binding_;
};

template <typename T, typename U>
class ObjectListField : public FieldBinding<T> {
public:
    ObjectListField(std::vector<U> T::*field, const ObjectBinding<U>& binding) : field_(field), binding_(binding) {}
    void reset(T& record) const override { (record.*field_).clear(); }
    void finish(T& record) const override {
        for (U& element : record.*field_) binding_.finish(element);
    }
    void onKey(T& record, JSONFrames inner) const override {
        if (JSONFrames element = elementFrames(record, inner); !element.empty()) binding_.onKey(last(record), element);
    }
    void onOpen(T& record, JSONFrames inner, bool isObject) const override {
        // An object element of the array starts a record.
        if (inner.size() == 1 && isArrayFrame(inner[0]) && isObject) {
            (record.*field_).emplace_back();
            return;
        }
        if (JSONFrames element = elementFrames(record, inner); !element.empty()) {
            binding_.onOpen(last(record), element, isObject);
        }
    }
    void onText(T& record, JSONFrames inner, std::string& text) const override {
        if (JSONFrames element = elementFrames(record, inner); !element.empty()) binding_.onText(last(record), element, text);
    }
    void onInteger(T& record, JSONFrames inner, std::int64_t value) const override {
        if (JSONFrames element = elementFrames(record, inner); !element.empty()) {
            binding_.onInteger(last(record), element, value);
        }
    }
    void onBoolean(T& record, JSONFrames inner, bool value) const override {
        if (JSONFrames element = elementFrames(record, inner); !element.empty()) {
            binding_.onBoolean(last(record), element, value);
        }
    }

private:
    // The frames from an object element of the array on, or none.
    JSONFrames elementFrames(const T& record, JSONFrames inner) const {
        if (inner.size() < 2 || !isArrayFrame(inner[0]) || !inner[1].IsObject || (record.*field_).empty()) return {};
        return inner.subspan(1);
    }
    U& last(T& record) const { return (record.*field_).back(); }

    std::vector<U> T::*field_;
    const ObjectBinding<U>& binding_;
};

// Reads the top object. Its members' events go straight to the member being
// read, found once at its key: a member passed over (HostConfig's tens of
// thousands of port bindings) then costs no search per event.
template <typename T>
class RecordReader : public JSONVisitor {
public:
    explicit RecordReader(const ObjectBinding<T>& binding) : binding_(binding) {}

    void onOpen(const JSONPath& path, bool isObject) override {
        if (path.empty()) {
            if (isObject) record_.emplace();
            return;
        }
        if (current_ != nullptr) current_->onOpen(*record_, inner(path), isObject);
    }
    void onKey(const JSONPath& path) override {
        if (!record_) return;
        if (path.size() == 1) {
            current_ = binding_.field(path[0].Key);
            if (current_ != nullptr) current_->reset(*record_);
        } else if (current_ != nullptr) {
            current_->onKey(*record_, inner(path));
        }
    }
    void onText(const JSONPath& path, std::string& text) override {
        if (current_ != nullptr && !path.empty()) current_->onText(*record_, inner(path), text);
    }
    void onInteger(const JSONPath& path, std::int64_t value) override {
        if (current_ != nullptr && !path.empty()) current_->onInteger(*record_, inner(path), value);
    }
    void onBoolean(const JSONPath& path, bool value) override {
        if (current_ != nullptr && !path.empty()) current_->onBoolean(*record_, inner(path), value);
    }

    std::optional<T> takeRecord() {
        if (record_) binding_.finish(*record_);
        return std::move(record_);
    }

private:
    // Inside the top object's member; path[0] is the top object's frame.
    static JSONFrames inner(const JSONPath& path) { return JSONFrames(path).subspan(1); }

    const ObjectBinding<T>& binding_;
    std::optional<T> record_;
    // The member being read: set at each key of the top object; only a
    // record, which exists once the top value opened as an object, has one.
    const FieldBinding<T>* current_ = nullptr;
};

}  // namespace json_fields_detail

template <typename T>
ObjectBinding<T>& ObjectBinding<T>::text(std::string_view name, std::string T::*field) {
    return bind(name, std::make_shared<json_fields_detail::TextField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::textOrInteger(std::string_view name, std::string T::*field) {
    return bind(name, std::make_shared<json_fields_detail::TextOrIntegerField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::boolean(std::string_view name, bool T::*field) {
    return bind(name, std::make_shared<json_fields_detail::BooleanField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::integer(std::string_view name, std::int64_t T::*field) {
    return bind(name, std::make_shared<json_fields_detail::IntegerField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::optionalInteger(std::string_view name, std::optional<std::int64_t> T::*field) {
    return bind(name, std::make_shared<json_fields_detail::OptionalIntegerField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::textList(std::string_view name, std::vector<std::string> T::*field) {
    return bind(name, std::make_shared<json_fields_detail::TextListField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::textListOrText(std::string_view name, std::vector<std::string> T::*listField,
                                                   std::optional<std::string> T::*textField) {
    return bind(name, std::make_shared<json_fields_detail::TextListOrTextField<T>>(listField, textField));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::keys(std::string_view name, std::vector<std::string> T::*field) {
    return bind(name, std::make_shared<json_fields_detail::KeysField<T>>(field));
}
template <typename T>
ObjectBinding<T>& ObjectBinding<T>::textPairs(std::string_view name, TextPairs T::*field) {
    return bind(name, std::make_shared<json_fields_detail::TextPairsField<T>>(field));
}
template <typename T>
template <typename U>
ObjectBinding<T>& ObjectBinding<T>::object(std::string_view name, U T::*field, const ObjectBinding<U>& binding) {
    return bind(name, std::make_shared<json_fields_detail::ObjectField<T, U>>(field, binding));
}
template <typename T>
template <typename U>
ObjectBinding<T>& ObjectBinding<T>::objectList(std::string_view name, std::vector<U> T::*field,
                                               const ObjectBinding<U>& binding) {
    return bind(name, std::make_shared<json_fields_detail::ObjectListField<T, U>>(field, binding));
}

template <typename T>
RecordReading<T> readRecord(std::string_view json, const ObjectBinding<T>& binding) {
    std::optional<json_fields_detail::RecordReader<T>> reader;
    if (auto error = readJSON(json, reader, binding)) return {std::nullopt, std::move(error)};
    return {reader->takeRecord(), std::nullopt};
}

}  // namespace docker
