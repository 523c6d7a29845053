/*
 * Turns command-line arguments into Options by way of one table, which also supplies the defaults
 * and the usage text. Parsing fills in the defaults first and lets each flag overwrite its field,
 * so the last of a repeated flag wins. A bad flag ends parsing with an Error outcome, and a help
 * flag ends it with Help.
 */
#include "cli/flags.h"

#include <cstdio>
#include <string_view>

namespace cli {
namespace {

struct FlagDefinition {
    std::string_view name;
    const char* usage;
    const char* defaultValue;
    // Names a member of Options rather than an object, so one constant table serves both parsing
    // and usage.
    std::string Options::*field;
};

// In ascending byte order of their names, the order the usage text lists them in.
constexpr FlagDefinition flagDefinitions[] = {
    {"o", "Specify the output file for the YAML.", "docker-compose.yml", &Options::outputFile},
    {"s", "Specify the stack or project name to export.", "", &Options::stackName},
};

const FlagDefinition* findFlag(std::string_view name) {
    for (const FlagDefinition& flag : flagDefinitions) {
        if (flag.name == name) return &flag;
    }
    return nullptr;
}

// Starts from a fresh result, so options read before the error are dropped and not even the
// defaults remain.
ParsedCommandLine failWith(std::string message) {
    ParsedCommandLine result;
    result.outcome = ParsedCommandLine::Outcome::Error;
    result.error = std::move(message);
    return result;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) {
    ParsedCommandLine result;
    for (const FlagDefinition& flag : flagDefinitions) result.options.*flag.field = flag.defaultValue;
    size_t next = 0;
    while (next < args.size()) {
        const std::string& argument = args[next];
        if (argument.size() < 2 || argument[0] != '-') break;
        if (argument == "--") {
            ++next;
            break;
        }
        // One dash or two mean the same: "-o" and "--o" both give "o". The name part cannot be
        // empty here, since "-" and "--" have already left the loop.
        size_t dashes = argument[1] == '-' ? 2 : 1;
        std::string namePart = argument.substr(dashes);
        if (namePart[0] == '-' || namePart[0] == '=') {
            return failWith("bad flag syntax: " + argument);
        }
        ++next;

        std::string name = namePart;
        std::string value;
        bool hasValue = false;
        // Only the first '=' splits: "-o=a=b" gives the value "a=b". "-o=" gives an explicit empty
        // value, and hasValue then keeps the next argument from being taken.
        if (size_t equals = namePart.find('='); equals != std::string::npos) {
            name = namePart.substr(0, equals);
            value = namePart.substr(equals + 1);
            hasValue = true;
        }

        const FlagDefinition* flag = findFlag(name);
        if (flag == nullptr) {
            // Asked only after the table, so a flag defined as "h" would win. Later arguments are
            // not looked at.
            if (name == "h" || name == "help") {
                result.outcome = ParsedCommandLine::Outcome::Help;
                return result;
            }
            return failWith("flag provided but not defined: -" + name);
        }
        if (!hasValue) {
            // The next argument is the value whatever it looks like: "-x", "--" and "" included.
            if (next == args.size()) return failWith("flag needs an argument: -" + name);
            value = args[next++];
        }
        result.options.*flag->field = value;
    }
    return result;
}

std::string quoteText(const std::string& text) {
    std::string quoted = "\"";
    // Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped; UTF-8 text
    // passes through unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\a': quoted += "\\a"; break;
            case '\b': quoted += "\\b"; break;
            case '\f': quoted += "\\f"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            case '\v': quoted += "\\v"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\x%02x", c);
                    quoted += escape;
                } else {
                    quoted += static_cast<char>(c);
                }
        }
    }
    return quoted + "\"";
}

std::string formatUsage(const std::string& programName) {
    std::string usage = "Usage of " + programName + ":\n";
    for (const FlagDefinition& flag : flagDefinitions) {
        usage += "  -";
        usage += flag.name;
        usage += " string\n    \t";
        usage += flag.usage;
        // An empty default is not shown, as for -s.
        if (*flag.defaultValue) usage += " (default " + quoteText(flag.defaultValue) + ")";
        usage += "\n";
    }
    return usage;
}

}  // namespace cli
