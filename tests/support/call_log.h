#pragma once

// The line format of the fake docker's calls.log, shared by the fake (which
// writes it) and the end-to-end tests (which read it back).
//
// One call per line: its arguments (without the program name) as a JSON
// array of strings. '"', '\\' and every byte below 0x20 or equal to 0x7F
// are escaped; all other bytes, UTF-8 or not, are copied as they are, so
// each argument comes back byte for byte.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

inline std::string encodeCall(const std::vector<std::string>& args) {
    std::string line = "[";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) line += ',';
        line += '"';
        for (unsigned char c : args[i]) {
            if (c == '"' || c == '\\') {
                line += '\\';
                line += static_cast<char>(c);
            } else if (c < 0x20 || c == 0x7F) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                line += escape;
            } else {
                line += static_cast<char>(c);
            }
        }
        line += '"';
    }
    line += ']';
    return line;
}

// Reads back one line written by encodeCall; nullopt for anything else.
inline std::optional<std::vector<std::string>> decodeCall(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    auto at = [&](char c) { return i < line.size() && line[i] == c; };
    if (!at('[')) return std::nullopt;
    ++i;
    if (at(']')) return i + 1 == line.size() ? std::optional(args) : std::nullopt;
    while (true) {
        if (!at('"')) return std::nullopt;
        ++i;
        std::string arg;
        while (!at('"')) {
            if (i >= line.size()) return std::nullopt;
            if (line[i] != '\\') {
                arg += line[i++];
                continue;
            }
            ++i;
            if (at('"') || at('\\')) {
                arg += line[i++];
            } else if (at('u') && i + 5 <= line.size()) {
                unsigned value = 0;
                for (char h : line.substr(i + 1, 4)) {
                    value *= 16;
                    if (h >= '0' && h <= '9') value += static_cast<unsigned>(h - '0');
                    else if (h >= 'a' && h <= 'f') value += static_cast<unsigned>(h - 'a' + 10);
                    else return std::nullopt;
                }
                if (value > 0x7F) return std::nullopt;
                arg += static_cast<char>(value);
                i += 5;
            } else {
                return std::nullopt;
            }
        }
        ++i;
        args.push_back(std::move(arg));
        if (at(']')) return i + 1 == line.size() ? std::optional(args) : std::nullopt;
        if (!at(',')) return std::nullopt;
        ++i;
    }
}

}  // namespace test_support
