#pragma once

#include <string>

namespace cli {

// A log line: "YYYY/MM/DD HH:MM:SS message", with a line feed added unless the
// message already ends with one.
std::string formatLogLine(const std::string& timestamp, const std::string& message);

}  // namespace cli
