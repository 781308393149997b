// What the command-line host does with bad settings and bad paths: it stops
// with a clear message instead of running on a default or a cut path.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

class TesseraCliBadInput : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-cli-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX of the buffer in place, which is why pattern itself
        // becomes the folder name; a null result stops the test in SetUp.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // A two-page report with CR LF line ends, so every subcommand in the cases has a real file
        // to read.
        std::ofstream(m_folder / "report.txt", std::ios::binary) << "Text^One^1^1\r\nPageBreak\r\nText^Two^1^1";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
};

// Status 2 with an empty standard output and no page.png shows the setting was rejected at start,
// before the report was read or a picture written.
TEST_F(TesseraCliBadInput, ABadSettingStopsTheRunWithStatus2BeforeAnythingElse) {
    const std::string kCodePages = "windows-1252, utf-8 or another code page name iconv knows (1250, ISO-8859-2, ...)";
    struct Case {
        std::string variable;  // empty: none
        std::string value;
        std::vector<std::string> args;
        std::string err;
    };
    // 4294967392 is 2^32 + 96, so a reader that kept only the low 32 bits would see 96; the case
    // expects out of range instead. The --help and script - rows show the check runs even for
    // commands that read no report.
    const Case cases[] = {
        {"TESSERA_SCREEN_DPI", "96abc", {"render", "report.txt", "--output", "page.png"},
         "TESSERA_SCREEN_DPI: \"96abc\" is not a whole number, expected 1 to 2978\n"},
        {"TESSERA_SCREEN_DPI", "4294967392", {"render", "report.txt", "--output", "page.png"},
         "TESSERA_SCREEN_DPI: \"4294967392\" is out of range, expected 1 to 2978\n"},
        {"TESSERA_TRANSFER_TIMEOUT", "0", {"pages", "report.txt"},
         "TESSERA_TRANSFER_TIMEOUT: \"0\" is out of range, expected 1 to 86400\n"},
        {"TESSERA_STALL_TIMEOUT", "soon", {"--help"},
         "TESSERA_STALL_TIMEOUT: \"soon\" is not a whole number, expected 1 to 3600\n"},
        // A code page is checked at start too, for every subcommand, not first
        // when a downloaded report is decoded.
        {"TESSERA_ANSI_CODE_PAGE", "bogus", {"render", "report.txt", "--output", "page.png"},
         "TESSERA_ANSI_CODE_PAGE: \"bogus\" is not a code page this system converts, expected " + kCodePages + "\n"},
        {"TESSERA_ANSI_CODE_PAGE", "UTF-16", {"pages", "report.txt"},
         "TESSERA_ANSI_CODE_PAGE: \"UTF-16\" does not keep ASCII text as it is, expected " + kCodePages + "\n"},
        {"TESSERA_ANSI_CODE_PAGE", "bogus", {"script", "-"},
         "TESSERA_ANSI_CODE_PAGE: \"bogus\" is not a code page this system converts, expected " + kCodePages + "\n"},
        // The flag has the variable's one limit, the largest resolution whose page fits.
        {"", "", {"render", "report.txt", "--output", "page.png", "--screen-dpi", "2979"},
         "--screen-dpi: \"2979\" is out of range, expected 1 to 2978\n"},
        {"", "", {"render", "report.txt", "--output", "page.png", "--screen-dpi", "96abc"},
         "--screen-dpi: \"96abc\" is not a whole number, expected 1 to 2978\n"},
    };
    for (const Case& c : cases) {
        // Names variable, value and subcommand in any failure, since several cases share one
        // variable.
        SCOPED_TRACE(c.variable + "=" + c.value + " " + c.args.front());
        // An empty variable marks a flag-only case, so nothing is set. The variable is unset
        // straight after the run so it cannot leak into the next case.
        if (!c.variable.empty()) ::setenv(c.variable.c_str(), c.value.c_str(), 1);
        RunResult r = RunTessera(c.args, m_folder);
        if (!c.variable.empty()) ::unsetenv(c.variable.c_str());
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(m_folder / "page.png"));
    }
}

TEST_F(TesseraCliBadInput, ASavePathWithANulByteIsRefusedNotCut) {
    // The length-taking string constructor keeps the embedded NUL that a plain literal would end
    // at, so the script file really holds the byte.
    std::ofstream(m_folder / "save.script", std::ios::binary)
        << "SaveScreen \"" << std::string("name\0.png", 9) << "\"\nSaveScreen \"whole.png\"\n";
    RunResult r = RunTessera({"script", "save.script"}, m_folder);
    // Status 1 with whole.png present shows the script goes on after the failed line; no file
    // called name shows the path was not cut at the NUL.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessera: save.script:1: SaveScreen: Error 52: Bad file name or number: the path holds a NUL byte\n");
    EXPECT_FALSE(fs::exists(m_folder / "name"));
    EXPECT_TRUE(fs::exists(m_folder / "whole.png"));
}

}  // namespace
