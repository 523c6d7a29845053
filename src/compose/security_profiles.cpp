/*
 * Recognises seccomp profiles given inline in a security option and assigns each a file name that
 * the option can refer to instead. The add method prefers the service's own key and falls back to
 * a numbered name, recording the profile under whichever it picked. Names taken and the fallback
 * counter carry over between calls, so the order of calls decides the names.
 */
#include "compose/security_profiles.h"

#include <utility>

#include "text/ascii.h"

namespace compose {
namespace {

std::string fileNameOfProfile(const std::string& name) { return "seccomp-" + name + ".json"; }

}  // namespace

std::optional<std::string_view> inlineSeccompProfile(std::string_view option) {
    constexpr std::string_view key = "seccomp";
    // A bare "seccomp" stops here, because the separator is read at index 7 next.
    if (!option.starts_with(key) || option.size() == key.size()) return std::nullopt;
    const char separator = option[key.size()];
    if (separator != '=' && separator != ':') return std::nullopt;
    std::string_view value = option.substr(key.size() + 1);
    if (!value.starts_with('{')) return std::nullopt;
    return value;
}

bool isContainerName(std::string_view name) {
    // docker's pattern is [a-zA-Z0-9][a-zA-Z0-9_.-]+: two characters at least.
    if (name.size() < 2 || !text::isAsciiLetterOrDigit(name.front())) return false;
    for (char c : name) {
        if (!text::isAsciiLetterOrDigit(c) && c != '_' && c != '.' && c != '-') return false;
    }
    return true;
}

SecurityProfileFiles::SecurityProfileFiles(std::string_view composeFileName)
    : composeFileName_(text::toAsciiLower(composeFileName)) {}

bool SecurityProfileFiles::isComposeFile(const std::string& fileName) const {
    return !composeFileName_.empty() && text::toAsciiLower(fileName) == composeFileName_;
}

std::string SecurityProfileFiles::add(const std::string& service, std::string_view profile) {
    std::string name;
    // The insert comes last so that a key refused by the earlier tests is not recorded as taken.
    if (isContainerName(service) && !isComposeFile(fileNameOfProfile(service)) &&
        namesTaken_.insert(text::toAsciiLower(service)).second) {
        name = service;
    } else {
        do {
            // The counter also moves past a refused name: with seccomp-_1.json as the compose
            // file, the first fallback is _2.
            name = "_" + std::to_string(++unnamed_);
        } while (isComposeFile(fileNameOfProfile(name)));
    }
    std::string fileName = fileNameOfProfile(name);
    std::string option = "seccomp=./" + fileName;
    profiles_.push_back({service, std::move(fileName), std::string(profile) + "\n"});
    return option;
}

}  // namespace compose
