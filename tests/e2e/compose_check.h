#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace e2e {

// Has docker-compose load the file and compares its reading of every service
// with what the containers had (see check_compose.py for the expectation's
// shape). Skips the test when docker-compose is not installed.
void expectComposeReadsBack(const std::filesystem::path& file, const std::string& expectationJson);

// One file of a table and what compose must read from it.
struct ComposeCheck {
    std::filesystem::path file;
    std::string expectationJson;
    std::string description;  // named in a failure, beside the file
};

// The same for several files in one run of the checker, which loads them
// all at once: a table of cases costs about as long as one.
void expectComposeReadsBack(std::span<const ComposeCheck> checks);

}  // namespace e2e
