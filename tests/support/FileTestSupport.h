#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "NativeFile.h"

namespace file_test {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The names in a folder, links included, so a leftover temporary file cannot hide.
inline std::set<std::string> Names(const std::filesystem::path& folder = ".") {
    std::set<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        const std::u8string name = item.path().filename().u8string();
        names.emplace(name.begin(), name.end());
    }
    return names;
}

// Runs each test in a fresh, empty current directory, and restores the real disk afterwards.
class InFreshDir : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path().toStdString());
    }
    void TearDown() override {
        tavrel::seams::SetWriteHook({});
        std::filesystem::current_path(previous_);
    }

    std::filesystem::path Here() const { return dir_.path().toStdString(); }

    QTemporaryDir dir_;
    std::filesystem::path previous_;
};

}  // namespace file_test
