#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "docker/json_visitor.h"

namespace docker {

// docker prints a whole Config and HostConfig for every container, tens of
// kilobytes for a stack; read through the full parser, they took most of an
// export's own time. What docker prints is plain JSON: objects, arrays,
// texts, integers, true, false and null. This reader reads exactly that, in
// one pass over the bytes, and reports what visitJSON reports, in the same
// order. Whatever it does not read itself it leaves to the full parser,
// which stays the judge of what is JSON and words every error.

// Reads text, which must be one JSON value, and reports it to visitor; true
// when it read the whole text. False for text that is not JSON and for what
// it leaves to the full parser: a number that is not an integer of at most
// 18 digits, a byte-order mark. After false the visitor may have seen part
// of the value.
bool readJSONQuickly(std::string_view text, JSONVisitor& visitor);

// Reads text into a reader constructed from args: quickly where it can, and
// otherwise with the full parser into a reader constructed afresh, so that
// no reader sees a value twice. The error says why the text is not JSON;
// after one the reader may hold part of the value.
template <typename Reader, typename... Args>
std::optional<std::string> readJSON(std::string_view text, std::optional<Reader>& reader, const Args&... args) {
    reader.emplace(args...);
    if (readJSONQuickly(text, *reader)) return std::nullopt;
    reader.emplace(args...);
    return visitJSON(text, *reader);
}

}  // namespace docker
