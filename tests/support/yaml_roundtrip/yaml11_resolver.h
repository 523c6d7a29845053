#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace compose::yaml::roundtrip {

inline constexpr std::string_view kStringTag = "tag:yaml.org,2002:str";

// The tag a YAML 1.1 loader gives an untagged plain scalar, with the implicit
// rules of the widely used Python loader (bool, float, int, merge, null,
// timestamp, value, yaml). Anything the writer leaves plain must come out as a
// string here, or a reader of the file gets a number, a boolean or a date.
// The patterns are compiled once per resolver; it holds no other state.
class Yaml11Resolver {
public:
    Yaml11Resolver();
    ~Yaml11Resolver();
    Yaml11Resolver(const Yaml11Resolver&) = delete;
    Yaml11Resolver& operator=(const Yaml11Resolver&) = delete;

    std::string_view resolvePlain(std::string_view text) const;

private:
    struct Rule;
    std::vector<std::unique_ptr<Rule>> rules_;
};

}  // namespace compose::yaml::roundtrip
