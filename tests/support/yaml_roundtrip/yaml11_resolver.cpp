#include "yaml11_resolver.h"

#include <regex.h>

#include <stdexcept>

namespace compose::yaml::roundtrip {

// POSIX extended expressions rather than std::regex: the libstdc++ engine
// recurses per character and overflows the stack on the long texts the
// fuzzer produces, glibc's matcher does not.
struct Yaml11Resolver::Rule {
    std::string tag;
    regex_t compiled{};

    Rule(std::string ruleTag, const char* pattern) : tag(std::move(ruleTag)) {
        if (regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) {
            throw std::logic_error(std::string("bad resolver pattern: ") + pattern);
        }
    }
    ~Rule() { regfree(&compiled); }
    Rule(const Rule&) = delete;
    Rule& operator=(const Rule&) = delete;

    bool matches(const std::string& text) const {
        return regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    }
};

Yaml11Resolver::Yaml11Resolver() {
    // Registration order of the Python loader: the first match names the tag.
    const std::pair<const char*, const char*> rules[] = {
        {"tag:yaml.org,2002:bool",
         "^(yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF)$"},
        {"tag:yaml.org,2002:float",
         "^([-+]?[0-9][0-9_]*\\.[0-9_]*([eE][-+][0-9]+)?"
         "|\\.[0-9][0-9_]*([eE][-+][0-9]+)?"
         "|[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\\.[0-9_]*"
         "|[-+]?\\.(inf|Inf|INF)"
         "|\\.(nan|NaN|NAN))$"},
        {"tag:yaml.org,2002:int",
         "^([-+]?0b[0-1_]+"
         "|[-+]?0[0-7_]+"
         "|[-+]?(0|[1-9][0-9_]*)"
         "|[-+]?0x[0-9a-fA-F_]+"
         "|[-+]?[1-9][0-9_]*(:[0-5]?[0-9])+)$"},
        {"tag:yaml.org,2002:merge", "^<<$"},
        {"tag:yaml.org,2002:null", "^(~|null|Null|NULL)$"},
        {"tag:yaml.org,2002:timestamp",
         "^([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]"
         "|[0-9][0-9][0-9][0-9]-[0-9][0-9]?-[0-9][0-9]?"
         "([Tt]|[ \t]+)[0-9][0-9]?:[0-9][0-9]:[0-9][0-9](\\.[0-9]*)?"
         "([ \t]*(Z|[-+][0-9][0-9]?(:[0-9][0-9])?))?)$"},
        {"tag:yaml.org,2002:value", "^=$"},
        // Never a plain scalar in practice (these are indicators), but
        // registered all the same.
        {"tag:yaml.org,2002:yaml", "^(!|&|\\*)$"},
    };
    for (const auto& [tag, pattern] : rules) rules_.push_back(std::make_unique<Rule>(tag, pattern));
}

Yaml11Resolver::~Yaml11Resolver() = default;

std::string_view Yaml11Resolver::resolvePlain(std::string_view text) const {
    if (text.empty()) return "tag:yaml.org,2002:null";
    // No rule admits a NUL, and the C matcher would stop at it.
    if (text.find('\0') != std::string_view::npos) return kStringTag;
    // Python's "$" also matches before a final line feed.
    std::string whole(text);
    std::string chopped;
    if (whole.back() == '\n') chopped = whole.substr(0, whole.size() - 1);
    for (const auto& rule : rules_) {
        if (rule->matches(whole) || (!chopped.empty() && rule->matches(chopped))) return rule->tag;
    }
    return kStringTag;
}

}  // namespace compose::yaml::roundtrip
