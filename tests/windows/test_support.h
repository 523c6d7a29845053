#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "pinned_templates.h"

namespace testing_windows {

// The two docker templates, byte for byte, as they must reach docker
// (tests/support/pinned_templates.h).
inline const std::string kListingTemplate{test_support::pinned::listingTemplate};
inline const std::string kInspectionTemplate{test_support::pinned::inspectionTemplate};

// The variable's value; set but empty is the empty text, unset is nullopt.
std::optional<std::wstring> readVariable(const wchar_t* name);

// A program built next to the tests, named by its build path. A cross build
// knows the build host's paths; Wine shows the host's root as drive Z:.
std::string builtProgram(const char* buildPath);

// A fresh folder under the system's temporary folder, removed with all it
// holds when the test ends. Paths are UTF-8, as the tool uses them.
class TemporaryDirectory {
public:
    TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
    ~TemporaryDirectory();

    const std::string& path() const { return path_; }
    // path() + "\" + name
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

std::filesystem::path fsPath(std::string_view utf8Path);
bool writeBytes(std::string_view utf8Path, std::string_view bytes);
// The whole content, or "<missing>" when the file cannot be read.
std::string readBytes(std::string_view utf8Path);

}  // namespace testing_windows
