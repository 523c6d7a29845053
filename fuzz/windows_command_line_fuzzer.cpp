// A program path and arguments (NUL-separated) built into one Windows
// command line must split back, by CommandLineToArgvW's rules written out
// below, into exactly the program and the arguments.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows_command_line.h"
#include "fuzz_input.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The program name runs to the next double quote when it starts with one,
// else to the first blank, with no escapes. The arguments after it: blanks
// separate them outside quotes; backslashes are literal unless a double
// quote follows, then each pair gives one and an odd one makes the quote
// literal; an unescaped quote opens or closes a quoted part, and inside one
// a doubled quote gives one literal quote.
std::vector<std::string> splitCommandLine(std::string_view line) {
    std::vector<std::string> argv(1);
    std::size_t at = 0;
    if (at < line.size() && line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) argv[0] += line[at];
        if (at < line.size()) ++at;
    } else {
        for (; at < line.size() && !isBlank(line[at]); ++at) argv[0] += line[at];
    }
    while (true) {
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) break;
        std::string argument;
        bool quoted = false;
        while (at < line.size() && (quoted || !isBlank(line[at]))) {
            const char c = line[at];
            if (c == '\\') {
                std::size_t end = at;
                while (end < line.size() && line[end] == '\\') ++end;
                const std::size_t count = end - at;
                if (end < line.size() && line[end] == '"') {
                    argument.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        argument += '"';
                        ++end;
                    }
                } else {
                    argument.append(count, '\\');
                }
                at = end;
            } else if (c == '"') {
                if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                    argument += '"';
                    at += 2;
                } else {
                    quoted = !quoted;
                    ++at;
                }
            } else {
                argument += c;
                ++at;
            }
        }
        argv.push_back(argument);
    }
    return argv;
}

std::string showArguments(const std::vector<std::string>& arguments) {
    std::string shown;
    for (const std::string& argument : arguments) shown += " " + fuzzing::showBytes(argument);
    return shown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces = fuzzing::splitAtNul(data, size);
    // A program path holds no double quote and does not end in a backslash.
    std::string program;
    for (char c : pieces[0]) {
        if (c != '"') program += c;
    }
    while (!program.empty() && program.back() == '\\') program.pop_back();
    const std::vector<std::string> arguments(pieces.begin() + 1, pieces.end());

    const std::string line = platform::buildWindowsCommandLine(program, arguments);
    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    const std::vector<std::string> split = splitCommandLine(line);
    if (split != expected) {
        fuzzing::failWith("command line " + fuzzing::showBytes(line) + " splits into" + showArguments(split) +
                          ", not" + showArguments(expected));
    }
    return 0;
}
