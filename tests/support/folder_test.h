// A test fixture with a private temporary folder and the file helpers its
// tests use on it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "temp_folder.h"

namespace tavorin::test {

class FolderTest : public ::testing::Test {
protected:
    explicit FolderTest(const std::string& prefix) : folder(prefix) {}

    TempFolder folder;
    const fs::path& dir = folder.path();

    static std::string slurp(const fs::path& p) { return readBytes(p); }
    static void put(const fs::path& p, const std::string& s) { writeBytes(p, s); }
    std::set<std::string> entries() const { return namesIn(dir); }
};

}  // namespace tavorin::test
