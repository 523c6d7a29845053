#include "docker/json_value_end.h"

namespace docker {

namespace {

bool endsBareWord(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// `position` is just past an opening double quote.
std::size_t skipStringBody(std::string_view text, std::size_t position) {
    while (position < text.size()) {
        char c = text[position];
        if (c == '\\') {
            position += 2;
            continue;
        }
        ++position;
        if (c == '"') return position;
    }
    return text.size();
}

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
