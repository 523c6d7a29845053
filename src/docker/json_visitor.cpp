/*
 * Runs the library's event parser over a text and hands its events to a visitor. One adapter
 * serves one parse and keeps the path of open containers: open, key and close events change it,
 * value events only read it. A parse error is stored there and fetched after the parse.
 */
#include "docker/json_visitor.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace docker {
namespace {

using json = nlohmann::json;

// nlohmann's event interface, turned into JSONVisitor calls with the path.
class EventAdapter {
public:
    explicit EventAdapter(JSONVisitor& visitor) : visitor_(visitor) {}

    bool null() { return true; }
    bool boolean(bool value) {
        visitor_.onBoolean(path_, value);
        return true;
    }
    bool number_integer(json::number_integer_t value) {
        visitor_.onInteger(path_, value);
        return true;
    }
    bool number_unsigned(json::number_unsigned_t value) {
        // Integers without a minus sign arrive here: 9223372036854775807 is still reported,
        // 9223372036854775808 is dropped and the parse goes on.
        if (value <= static_cast<json::number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            visitor_.onInteger(path_, static_cast<std::int64_t>(value));
        }
        return true;
    }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t& value) {
        visitor_.onText(path_, value);
        return true;
    }
    bool binary(json::binary_t&) { return true; }

    bool start_object(std::size_t) { return open(true); }
    bool end_object() { return close(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(false); }
    bool key(json::string_t& key) {
        path_.back().Key = std::move(key);
        visitor_.onKey(path_);
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const json::exception& failure) {
        // Drop the library's "[json.exception.parse_error.101] " tag; the
        // rest says what was wrong and where.
        std::string_view message = failure.what();
        if (message.starts_with('[')) {
            std::size_t tagEnd = message.find("] ");
            if (tagEnd != std::string_view::npos) message.remove_prefix(tagEnd + 2);
        }
        // Copied, because the view points into an exception that the adapter does not own.
        error_ = std::string(message);
        return false;
    }

    std::optional<std::string> takeError() { return std::move(error_); }

private:
    bool open(bool isObject) {
        // Called before the push, just as close pops before its call, so both see the same path:
        // for the array in {"a":[]}, one frame with key "a".
        visitor_.onOpen(path_, isObject);
        path_.push_back({isObject, {}});
        return true;
    }
    bool close(bool isObject) {
        path_.pop_back();
        visitor_.onClose(path_, isObject);
        return true;
    }

    JSONVisitor& visitor_;
    JSONPath path_;
    std::optional<std::string> error_;
};

}  // namespace

std::optional<std::string> visitJSON(std::string_view text, JSONVisitor& visitor) {
    EventAdapter adapter(visitor);
    // The returned flag adds nothing: a failed parse goes through parse_error, which leaves its
    // message in the adapter.
    json::sax_parse(text.begin(), text.end(), &adapter);
    return adapter.takeError();
}

}  // namespace docker
