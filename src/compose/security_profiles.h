#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace compose {

// A seccomp profile docker printed inline in a security option, to be
// written beside the compose file, which names it by a relative path.
struct SecurityProfile {
    std::string service;   // the service key it belongs to
    std::string fileName;  // "seccomp-NAME.json"
    std::string content;   // the profile as docker printed it, then a line feed
};

// The profile text of a security option "seccomp=VALUE" or "seccomp:VALUE"
// whose VALUE starts with "{" (docker prints a custom profile's JSON there);
// none for every other option, "seccomp=unconfined" and
// "seccomp=builtin" among them.
std::optional<std::string_view> inlineSeccompProfile(std::string_view option);

// Whether docker could give a container this name: an ASCII letter or digit,
// then one or more ASCII letters, digits, '_', '.' and '-'.
bool isContainerName(std::string_view name);

// Names the profiles of a file in its service order. A profile takes its
// service's key as NAME when docker could name a container so and no
// earlier profile took that name ignoring case (a case-insensitive file
// system would hold both in one file); any other gets "_1", "_2", … in turn,
// names no container can have. So no profile leaves the file's folder or
// overwrites another, nor the compose file: a name whose file would be the
// compose file's (ignoring case) counts as taken.
class SecurityProfileFiles {
public:
    // composeFileName: the compose file's name in its folder, or none.
    explicit SecurityProfileFiles(std::string_view composeFileName = {});

    // Records the profile and returns the security option that replaces the
    // inline one: "seccomp=./seccomp-NAME.json".
    std::string add(const std::string& service, std::string_view profile);

    const std::vector<SecurityProfile>& profiles() const { return profiles_; }
    std::vector<SecurityProfile> takeProfiles() { return std::move(profiles_); }

private:
    bool isComposeFile(const std::string& fileName) const;

    std::string composeFileName_;       // in lower case
    std::set<std::string> namesTaken_;  // in lower case
    int unnamed_ = 0;
    std::vector<SecurityProfile> profiles_;
};

}  // namespace compose
