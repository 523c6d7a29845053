#pragma once

#include <filesystem>
#include <string>

namespace e2e {

// Has docker-compose load the file and compares its reading of every service
// with what the containers had (see check_compose.py for the expectation's
// shape). Skips the test when docker-compose is not installed.
void expectComposeReadsBack(const std::filesystem::path& file, const std::string& expectationJson);

}  // namespace e2e
