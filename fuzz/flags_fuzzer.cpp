// Arbitrary argument vectors (NUL-separated) for the flag parser, the first
// piece also as the program name of the usage text and every piece through
// the usage text's quoting. A run's options must come from the arguments,
// text after the flags must not matter, an error must be one of the three
// forms about an argument given, and the quoting must read back unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/flags.h"
#include "fuzz_input.h"

namespace {

// Reads a quoted text back; nullopt where it is not one quoteText could write.
std::optional<std::string> unquote(std::string_view quoted) {
    // The length test comes first because front() and back() need a character, and because a lone
    // quote mark would otherwise count as both its opening and its closing one.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') return std::nullopt;
    quoted = quoted.substr(1, quoted.size() - 2);
    std::string text;
    for (std::size_t at = 0; at < quoted.size(); ++at) {
        // Unsigned, so that a byte from 0x80 up does not turn negative and fall under the 0x20
        // test where char is signed; such bytes pass through as they are.
        const unsigned char c = quoted[at];
        if (c == '"' || c < 0x20 || c == 0x7F) return std::nullopt;
        if (c != '\\') {
            text += static_cast<char>(c);
            continue;
        }
        // Steps onto the character after the backslash; a backslash that ends the text escapes
        // nothing and is refused.
        if (++at == quoted.size()) return std::nullopt;
        switch (quoted[at]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'a': text += '\a'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'v': text += '\v'; break;
            case 'x': {
                // Here at stands on the x, so both digits must lie within the text: \x4 has size 3
                // and at 1, and 3 >= 3 refuses it, while \x41 has size 4 and passes.
                if (at + 2 >= quoted.size()) return std::nullopt;
                const std::string hex(quoted.substr(at + 1, 2));
                // Only lower-case digits are accepted, so \x0A is refused where \x0a is read. The
                // test also keeps std::stoi from throwing on other characters.
                if (hex.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
                text += static_cast<char>(std::stoi(hex, nullptr, 16));
                // Leaves at on the second digit; the loop's own increment moves past it.
                at += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return text;
}

bool isSameParse(const cli::ParsedCommandLine& a, const cli::ParsedCommandLine& b) {
    return a.outcome == b.outcome && a.error == b.error && a.options.stackName == b.options.stackName &&
           a.options.outputFile == b.options.outputFile;
}

// A value counts as given when it is a whole argument or all that follows an argument's first
// equals sign: --o=a=b gives a=b, not b.
bool isGivenValue(const std::string& value, const std::vector<std::string>& args) {
    for (const std::string& argument : args) {
        if (argument == value) return true;
        const std::size_t equals = argument.find('=');
        if (equals != std::string::npos && argument.substr(equals + 1) == value) return true;
    }
    return false;
}

// The form ends in the dash that precedes the name, so "flag needs an argument: -s" leaves s,
// which -s, --s, -s=... or --s=... among the arguments accounts for.
bool namesAGivenFlag(const std::string& error, std::string_view form, const std::vector<std::string>& args) {
    if (!error.starts_with(form)) return false;
    const std::string name = error.substr(form.size());
    for (const std::string& argument : args) {
        if (argument == "-" + name || argument == "--" + name || argument.starts_with("-" + name + "=") ||
            argument.starts_with("--" + name + "=")) {
            return true;
        }
    }
    return false;
}

void checkParse(const std::vector<std::string>& args) {
    const cli::ParsedCommandLine parsed = cli::parseCommandLine(args);
    switch (parsed.outcome) {
        case cli::ParsedCommandLine::Outcome::Help:
            return;
        case cli::ParsedCommandLine::Outcome::Error: {
            const std::string& error = parsed.error;
            const bool knownForm =
                (error.starts_with("bad flag syntax: ") && isGivenValue(error.substr(17), args)) ||
                namesAGivenFlag(error, "flag provided but not defined: -", args) ||
                namesAGivenFlag(error, "flag needs an argument: -", args);
            if (!knownForm) fuzzing::failWith("unknown error " + fuzzing::showBytes(error));
            return;
        }
        case cli::ParsedCommandLine::Outcome::Run:
            break;
    }
    const cli::Options& options = parsed.options;
    // An empty stack name is what a run without one has, so only a non-empty one must be traced to
    // an argument.
    if (!options.stackName.empty() && !isGivenValue(options.stackName, args)) {
        fuzzing::failWith("stack name " + fuzzing::showBytes(options.stackName) + " was not given");
    }
    if (options.outputFile != "docker-compose.yml" && !isGivenValue(options.outputFile, args)) {
        fuzzing::failWith("output file " + fuzzing::showBytes(options.outputFile) + " was not given");
    }
    // Parsing stopped before anything that follows a "--".
    std::vector<std::string> longer = args;
    // Only a successful run gets here, so no flag at the end still lacks a value that the "--"
    // could supply. Were parsing to go on, "-s other" would replace the stack name and -x would be
    // an undefined flag.
    longer.insert(longer.end(), {"--", "-s", "other", "-x"});
    if (!isSameParse(cli::parseCommandLine(longer), parsed)) fuzzing::failWith("text after \"--\" changed the outcome");
    // The options, given again in flag form, are read back as they are.
    const cli::ParsedCommandLine again =
        cli::parseCommandLine({"-s", options.stackName, "--o=" + options.outputFile});
    // Covers both spellings, the value as its own argument and the value after an equals sign,
    // even for an empty stack name or an output file that itself contains an equals sign.
    if (!isSameParse(again, parsed)) fuzzing::failWith("the options given again read otherwise");
}

void checkQuoting(const std::string& text) {
    const std::string quoted = cli::quoteText(text);
    const std::optional<std::string> read = unquote(quoted);
    if (!read || *read != text) fuzzing::failWith("quoted " + fuzzing::showBytes(text) + " as " + fuzzing::showBytes(quoted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    checkParse(pieces);
    for (const std::string& piece : pieces) checkQuoting(piece);

    // The first piece exists even for empty input, since splitAtNul starts with one empty piece.
    const std::string& programName = pieces[0];
    // Spelled out in full, so a changed word, flag order or default fails here; the default file
    // name must also agree with the one checkParse exempts.
    const std::string expectedUsage = "Usage of " + programName +
                                      ":\n"
                                      "  -o string\n"
                                      "    \tSpecify the output file for the YAML. (default \"docker-compose.yml\")\n"
                                      "  -s string\n"
                                      "    \tSpecify the stack or project name to export.\n";
    if (cli::formatUsage(programName) != expectedUsage) fuzzing::failWith("usage text changed");
    return 0;
}
