#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace docker {

// One container (array or object) around the event being reported.
struct JSONFrame {
    bool IsObject = false;
    std::string Key;  // in an object: the key of the member being read
};

// The containers around an event, outermost first.
using JSONPath = std::vector<JSONFrame>;

// Told about one JSON value in document order, so a reader keeps only what it
// needs and no tree is built: a docker object of 16,384 ports then costs no
// more per member than one of four. For onOpen and onClose the path holds the
// containers around the one opened or closed, not that one itself. Integers
// are reported when a 64-bit signed number holds them; other numbers, null
// and binary values are not reported, and a reader that expects a value
// there simply sees none.
class JSONVisitor {
public:
    virtual ~JSONVisitor() = default;
    // A new member's key, in path.back().Key.
    virtual void onKey(const JSONPath&) {}
    virtual void onOpen(const JSONPath&, bool /*isObject*/) {}
    virtual void onClose(const JSONPath&, bool /*isObject*/) {}
    virtual void onText(const JSONPath&, std::string& /*text*/) {}
    virtual void onBoolean(const JSONPath&, bool) {}
    virtual void onInteger(const JSONPath&, std::int64_t) {}
};

// Reads `text`, which must be exactly one JSON value, and reports it to
// `visitor`. Gives why the text is not JSON, or nullopt; after an error the
// visitor may have seen part of the value.
std::optional<std::string> visitJSON(std::string_view text, JSONVisitor& visitor);

}  // namespace docker
