#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

// A test on the real file system, in a fresh folder of its own under the
// system's temporary folder, named after prefix and the test.
class FreshFolderTest : public ::testing::Test {
protected:
    explicit FreshFolderTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        directory = std::filesystem::temp_directory_path() /
                    (prefix_ + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    static void writeFile(const std::filesystem::path& path, const std::string& content) {
        std::ofstream(path, std::ios::binary) << content;
    }

    std::filesystem::path directory;

private:
    std::string prefix_;
};

}  // namespace platform
