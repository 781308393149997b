#pragma once
// Reading the project's own files in the documentation tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "tests/support/run_tessera.h"

namespace doctext {

// A file of the source tree; a missing one fails the test.
inline std::string Source(const std::string& relative) {
    const std::filesystem::path path = std::filesystem::path(TESSERA_SOURCE_DIR) / relative;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << relative << " is missing";
    return ReadAll(path);
}

// The first group of every match of `pattern` in `text`.
inline std::set<std::string> Matches(const std::string& text, const std::regex& pattern) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
        found.insert((*it)[1]);
    }
    return found;
}

}  // namespace doctext
