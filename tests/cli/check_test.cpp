// tessera check on a table of broken reports: each mistake a generator
// makes is found on its line, marked error or warning, in text and in JSON.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-check-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directories(m_folder / "reports/pictures");
        for (const char* name : {"logo.png", "a.png"}) std::ofstream(m_folder / "reports/pictures" / name) << "png";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    RunResult Check(const std::string& text, std::vector<std::string> extra = {}) const {
        std::ofstream(m_folder / "reports/r.txt", std::ios::binary) << text;
        std::vector<std::string> args{"check", "reports/r.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTessera(args, m_folder);
    }

    fs::path m_folder;
};

TEST_F(CheckCommand, FindsEachMistakeOnItsLine) {
    struct Case {
        std::string text;
        std::string out;  // empty: nothing found
        int status;
    };
    const std::string p = "reports/r.txt:";
    const Case cases[] = {
        {"Font^Arial^1^12\r\nText^Total^1^1\r\nPageBreak\r\nText^Two^1.5^2^6\r\n", "", 0},
        {"Text^A^1^1\r\npagebreak\r\nText^B^1^1", p + "2: error: unknown command word \"pagebreak\"; did you mean \"PageBreak\"?\n", 1},
        {" Text^A^1^1", p + "1: error: unknown command word \" Text\"; did you mean \"Text\"?\n", 1},
        {"Txet^A^1^1", p + "1: error: unknown command word \"Txet\"; did you mean \"Text\"?\n", 1},
        {"Sparkle^A^1^1", p + "1: error: unknown command word \"Sparkle\": the line draws nothing\n", 1},
        {"Line^1^1^2^1^0^0", p + "1: error: Line needs 7 fields after the command word, the line has 6\n", 1},
        {"Text^A^one^1", p + "1: error: Text field 2 \"one\" is not a number\n", 1},
        {"Text^A^1,5^1",
         p + "1: error: Text field 2 \"1,5\" is not a number with the decimal separator '.' "
             "(TESSERA_DECIMAL_SEPARATOR; the report uses ',')\n",
         1},
        {"Color^0^0^70000", p + "1: error: Color field 3 \"70000\" is out of range: -32768 to 32767\n", 1},
        {"Text^A^1^1^99999", p + "1: error: Text field 4 \"99999\" is out of range: -32768 to 32767\n", 1},
        {"Text^A^1^1^99999^x", "", 0},  // six fields: the alignment is not read
        {"Text^50% off^1^1",
         p + "1: warning: Text field 1: \"%\" at character 3 is followed by no two-digit code (write %37 for \"%\")\n", 0},
        {"Text^50%37 off%94now^1^1", "", 0},
        {"Text^A^1^1\r\nText^B^1^1\nText^C^1^1\r\n",
         p + "2: error: LF line end inside a CR LF report: the lines it ends run on as one\n" + p +
             "2: error: Text field 3 \"1?Text\" is not a number\n",
         1},
        {"Image^ftp://host/logo.png^1^1^1^1", p + "1: error: picture \"ftp://host/logo.png\" is not an http or https URL\n", 1},
        {"Image^https://host/logo.png^1^1^1^1\r\nImage^pictures/logo.png^1^1^1^1\r\nImage^file:pictures/a.png^1^1^1^1", "", 0},
        {"Image^../secret.png^1^1^1^1", p + "1: error: picture \"../secret.png\" leaves the report's folder\n", 1},
        {"Image^pictures/gone.png^1^1^1^1", p + "1: warning: picture \"pictures/gone.png\" is not in the report's folder\n", 0},
        {"PDFReport^/etc/passwd", p + "1: error: attachment \"/etc/passwd\" leaves the report's folder\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RunResult r = Check(c.text);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status) << r.err;
    }
}

TEST_F(CheckCommand, AReportFromStandardInputNamesNoLocalFile) {
    RunResult r = RunTessera({"check", "-"}, m_folder, "Image^pictures/logo.png^1^1^1^1\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "(standard input):1: error: picture \"pictures/logo.png\" is not an http or https URL\n");
}

TEST_F(CheckCommand, MorePagesThanTheControlHolds) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "Text^A^1^1\r\nPageBreak\r\n";
    RunResult r = Check(text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "reports/r.txt:40000: error: more than 20000 pages: the control stops reading here\n");
}

TEST_F(CheckCommand, ManyFindingsAreCountedNotAllListed) {
    std::string text;
    for (int i = 0; i < 1500; ++i) text += "Text^A^x^1\r\n";
    RunResult r = Check(text);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("reports/r.txt:1000: error"), std::string::npos);
    EXPECT_EQ(r.out.find("reports/r.txt:1001: error"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("reports/r.txt: 500 more findings not shown\n")) << r.out.substr(r.out.size() - 200);
}

TEST_F(CheckCommand, JsonHoldsTheSameFindings) {
    RunResult r = Check("pagebreak\r\nText^\"50%\"^1^1\r\n", {"--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"source\": \"reports/r.txt\", \"errors\": 1, \"warnings\": 1, \"findings\": [\n"
              "  {\"line\": 1, \"severity\": \"error\", \"message\": \"unknown command word \\\"pagebreak\\\"; did you "
              "mean \\\"PageBreak\\\"?\"},\n"
              "  {\"line\": 2, \"severity\": \"warning\", \"message\": \"Text field 1: \\\"%\\\" at character 4 is "
              "followed by no two-digit code (write %37 for \\\"%\\\")\"}\n"
              "]}\n");
    RunResult clean = Check("Text^A^1^1", {"--json"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "{\"source\": \"reports/r.txt\", \"errors\": 0, \"warnings\": 0, \"findings\": []}\n");
}

}  // namespace
