#pragma once

#include <string>
#include <vector>

namespace cli {

// Each field is set by one flag; the flag table in flags.cpp names them and
// gives their defaults.
struct Options {
    std::string stackName;
    std::string outputFile;
};

struct ParsedCommandLine {
    enum class Outcome { Run, Help, Error };
    Outcome outcome = Outcome::Run;
    Options options;
    std::string error;  // set when outcome is Error
};

// Parses the arguments after the program name. Parsing stops at the first
// argument that is not a flag ("--", "-", the empty text or a plain word);
// whatever follows is ignored.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The five-line usage text, headed with the name the tool was started under.
std::string formatUsage(const std::string& programName);

// A text between double quotes with backslash escapes, as the usage text
// shows defaults.
std::string quoteText(const std::string& text);

}  // namespace cli
