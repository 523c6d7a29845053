#include "docker/json_value_end.h"

#include <array>
#include <cstring>

namespace docker {

namespace {

bool endsBareWord(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// `position` is just past an opening double quote. A quote ends the text
// unless an odd run of backslashes stands right before it: each backslash
// escapes the character after it. Texts are most of docker's output, so the
// quotes are found by memchr rather than byte by byte.
std::size_t skipStringBody(std::string_view text, std::size_t position) {
    while (position < text.size()) {
        const void* found = std::memchr(text.data() + position, '"', text.size() - position);
        if (found == nullptr) return text.size();
        const auto quote = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t backslashes = 0;
        while (quote - backslashes > position && text[quote - backslashes - 1] == '\\') ++backslashes;
        position = quote + 1;
        if (backslashes % 2 == 0) return position;
    }
    return text.size();
}

// The bytes a bracketed value's extent depends on.
constexpr std::array<bool, 256> structuralBytes = [] {
    std::array<bool, 256> bytes{};
    for (unsigned char c : {'"', '[', '{', ']', '}'}) bytes[c] = true;
    return bytes;
}();

}  // namespace

JSONValueExtent findJSONValueEnd(std::string_view text, std::size_t start) {
    if (start >= text.size()) return {text.size(), std::nullopt};
    char first = text[start];
    if (first == '"') return {skipStringBody(text, start + 1), std::nullopt};
    if (first != '[' && first != '{') {
        std::size_t position = start;
        while (position < text.size() && !endsBareWord(text[position])) ++position;
        return {position, std::nullopt};
    }

    // Bracket kinds are not matched against each other: a "[}" slice is
    // left for the parser to reject with a proper message.
    std::size_t depth = 0;
    std::size_t position = start;
    while (position < text.size()) {
        char c = text[position];
        if (!structuralBytes[static_cast<unsigned char>(c)]) {
            ++position;
            continue;
        }
        if (c == '"') {
            position = skipStringBody(text, position + 1);
            continue;
        }
        ++position;
        if (c == '[' || c == '{') {
            if (++depth > maxJSONNesting) return {position, "nested deeper than " + std::to_string(maxJSONNesting) + " levels"};
        } else if (c == ']' || c == '}') {
            if (--depth == 0) return {position, std::nullopt};
        }
    }
    return {text.size(), std::nullopt};
}

}  // namespace docker
