#pragma once
// A test that runs the built program as a user would, in a private folder of
// its own that goes when the test ends.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_tessera.h"

class TesseraFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessera-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    RunResult Run(std::vector<std::string> args, const std::string& input = {}) const {
        return RunTessera(std::move(args), m_folder, input);
    }

    std::filesystem::path m_folder;
};
