// tessera check on a table of broken reports: each mistake a generator
// makes is found on its line, marked error or warning, in text and in JSON.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/support/http_server.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

// Fixture: a temp folder with reports/pictures holding two real PNGs and a fake one, plus a Check
// helper that writes a report and runs check on it.
class CheckCommand : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-check-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // Pictures named in a report are found beside it, so they go under reports/, the folder of
        // reports/r.txt.
        fs::create_directories(m_folder / "reports/pictures");
        for (const char* name : {"logo.png", "a.png"}) {
            // The same logo is copied under two names so that the plain path and the file: form in
            // the Image case each have a file to find.
            fs::copy_file(fs::path(TESSERA_SOURCE_DIR) / "examples/pictures/logo.png", m_folder / "reports/pictures" / name);
        }
        // Three bytes that are no picture, for the Invalid picture case: the file exists, so only
        // its content can be blamed.
        std::ofstream(m_folder / "reports/pictures/fake.png") << "png";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Each call overwrites reports/r.txt, so a case never sees an earlier report. The path is
    // relative to the folder the program runs in, which is why findings start with reports/r.txt:.
    // Extra flags go after the path.
    RunResult Check(const std::string& text, std::vector<std::string> extra = {}) const {
        std::ofstream(m_folder / "reports/r.txt", std::ios::binary) << text;
        std::vector<std::string> args{"check", "reports/r.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTessera(args, m_folder);
    }

    fs::path m_folder;
};

// Status follows severity: 0 for no findings or for warnings only, 1 once any error is found.
TEST_F(CheckCommand, FindsEachMistakeOnItsLine) {
    struct Case {
        std::string text;
        std::string out;  // empty: nothing found
        int status;
    };
    // p is the prefix every finding takes; a finding reads path:line: severity: message.
    const std::string p = "reports/r.txt:";
    const std::string mismatch = " [Error 13: Type mismatch]\n";
    const Case cases[] = {
        {"Font^Arial^1^12\r\nText^Total^1^1\r\nPageBreak\r\nText^Two^1.5^2^6\r\n", "", 0},
        // What draws nothing or loses something is a warning: drawing goes on.
        {"Text^A^1^1\r\npagebreak\r\nText^B^1^1", p + "2: warning: \"pagebreak\" breaks no page: PageBreak is written exactly so\n", 0},
        {"Text^A^1^1\r\nPageBreak^\r\n",
         p + "2: warning: \"PageBreak^\" breaks no page: PageBreak must stand alone on its line\n", 0},
        {" Text^A^1^1", p + "1: warning: unknown command word \" Text\"; did you mean \"Text\"? The line draws nothing\n", 0},
        {"Txet^A^1^1", p + "1: warning: unknown command word \"Txet\"; did you mean \"Text\"? The line draws nothing\n", 0},
        {"Sparkle^A^1^1", p + "1: warning: unknown command word \"Sparkle\": the line draws nothing\n", 0},
        {"Text^A^1^1^99999^x",
         p + "1: warning: Text: field 4 (align) \"99999\" is not read: it counts only as the line's last field, and 1 "
             "more follow (a trailing \"^\"?)\n",
         0},
        {"Text^50% off^1^1",
         p + "1: warning: Text: field 1 (text) \"%\" at character 3 is followed by no two-digit code (write %37 for "
             "\"%\")\n",
         0},
        {"Text^50%37 off%94now^1^1", "", 0},
        {"BarCode^A_B^1^1^0^0.5",
         p + "1: warning: BarCode: field 1 (data) holds \"_\", which Code 39 cannot hold: a red square stands in its "
             "place and the symbol does not scan\n",
         0},
        // What fails on some target is an error, worded as drawing words it.
        {"Line^1^1^2^1^0^0",
         p + "1: error: Line: field 7 (blue) is missing: the line has 6 fields after its word, 7 are needed [Error 9: "
             "Subscript out of range]\n",
         1},
        {"Text^A^one^1", p + "1: error: Text: field 2 (x) \"one\" is not a number" + mismatch, 1},
        {"Text^A^1,5^1",
         p + "1: error: Text: field 2 (x) \"1,5\" is not a number (the decimal separator is \".\"; see "
             "TESSERA_DECIMAL_SEPARATOR)" + mismatch,
         1},
        {"Color^0^0^70000", p + "1: error: Color: field 3 (blue) \"70000\" is out of range: -32768 to 32767 [Error 6: Overflow]\n", 1},
        {"Text^A^1^1^99999", p + "1: error: Text: field 4 (align) \"99999\" is out of range: -32768 to 32767 [Error 6: Overflow]\n", 1},
        {"Font^Arial^true^12", p + "1: error: Font: field 2 (bold) \"true\" is not a number" + mismatch, 1},
        {"Text^A^1^1\r\nText^B^1^1\nText^C^1^1\r\n",
         p + "2: warning: LF line end inside a CR LF report: the lines it ends run on as one\n" + p +
             "2: error: Text: field 3 (y) \"1\\x0AText\" is not a number" + mismatch,
         1},
        {"Image^https://host/logo.png^1^1^1^1\r\nImage^pictures/logo.png^1^1^1^1\r\nImage^file:pictures/a.png^1^1^1^1", "", 0},
        {"Image^pictures/gone.png^1^1^1^1", p + "1: error: Image: File not found: the picture pictures/gone.png", 1},
        {"Image^../secret.png^1^1^1^1", p + "1: error: Image: Permission denied: the picture ../secret.png is refused", 1},
        {"Image^pictures/fake.png^1^1^1^1",
         p + "1: error: Image: Invalid picture: pictures/fake.png is not a BMP, GIF, JPEG or PNG picture [Error 481]\n", 1},
        {"PDFReport^/etc/passwd",
         p + "1: error: PDFReport: field 1 (url) \"/etc/passwd\" is not an http or https URL: the PDF skips it [Error "
             "53: File not found]\n",
         1},
        {"2D^1^1^2^1^0^-1^0^0^0^Pay^",
         p + "1: error: 2D: field 11 (data) is empty: a symbol needs data [Error 5: ", 1},
    };
    // Every case runs check twice, plain and with --strict, rewriting the report each time. The
    // strict status depends only on whether any finding is expected at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RunResult r = Check(c.text);
        // A case that ends in a line end is the whole output; else its start.
        if (c.out.empty() || c.out.ends_with('\n')) {
            EXPECT_EQ(r.out, c.out);
        } else {
            EXPECT_TRUE(r.out.starts_with(c.out)) << r.out;
        }
        EXPECT_EQ(r.status, c.status) << r.err;
        // --strict: a warning fails the check too.
        EXPECT_EQ(Check(c.text, {"--strict"}).status, c.out.empty() ? 0 : 1);
    }
}

// The same Image line that passes from reports/r.txt fails from standard input. The report's
// source, not the path, decides whether local files are read, and findings name the source as
// (standard input).
TEST_F(CheckCommand, AReportFromStandardInputNamesNoLocalFile) {
    RunResult r = RunTessera({"check", "-"}, m_folder, "Image^pictures/logo.png^1^1^1^1\r\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "(standard input):1: error: Image: File not found: the picture pictures/logo.png is not an http or "
              "https URL, and a report that did not come from a local file reads no local files [Error 53]\n");
}

// A 404 from the test server must not be read as a report: check prints no findings and fails with
// status 1. Its standard error matches render's byte for byte and includes the status code.
TEST_F(CheckCommand, AReportUrlAnsweringAnErrorFailsAsRenderFails) {
    testsupport::HttpServer server;
    server.Serve("/report", "<html><body>Not here</body></html>", 404);
    const std::string url = server.Url("/report");
    RunResult checked = RunTessera({"check", url}, m_folder);
    RunResult rendered = RunTessera({"render", url, "-o", "page.png"}, m_folder);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "") << "the error page's lines are no findings";
    EXPECT_NE(checked.err.find("404"), std::string::npos) << checked.err;
    EXPECT_EQ(checked.err, rendered.err);
}

// Only the help text is examined: it must mention both the no-fetch rule and the --strict flag.
TEST_F(CheckCommand, HelpSaysNoPictureOrAttachmentUrlIsFetched) {
    RunResult help = RunTessera({"check", "--help"}, m_folder);
    EXPECT_NE(help.out.find("fetches no picture or attachment URL"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--strict"), std::string::npos) << help.out;
}

TEST_F(CheckCommand, MorePagesThanTheControlHolds) {
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "Text^A^1^1\r\nPageBreak\r\n";
    RunResult r = Check(text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "reports/r.txt:40000: error: more than 20000 pages: this PageBreak opens one page more than a report "
              "holds [Error 9: Subscript out of range]\n");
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

// The second line's text field starts with a quote, so the % sits at character 4 where the
// unquoted text case said character 3. Quotes inside messages come out escaped as \".
TEST_F(CheckCommand, JsonHoldsTheSameFindings) {
    RunResult r = Check("Text^A^x^1\r\nText^\"50%\"^1^1\r\n", {"--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "{\"source\": \"reports/r.txt\", \"errors\": 1, \"warnings\": 1, \"findings\": [\n"
              "  {\"line\": 1, \"severity\": \"error\", \"message\": \"Text: field 2 (x) \\\"x\\\" is not a number "
              "[Error 13: Type mismatch]\"},\n"
              "  {\"line\": 2, \"severity\": \"warning\", \"message\": \"Text: field 1 (text) \\\"%\\\" at character 4 "
              "is followed by no two-digit code (write %37 for \\\"%\\\")\"}\n"
              "]}\n");
    // A report with no findings still gives the whole object, with zero counts and an empty
    // findings array.
    RunResult clean = Check("Text^A^1^1", {"--json"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "{\"source\": \"reports/r.txt\", \"errors\": 0, \"warnings\": 0, \"findings\": []}\n");
}

// JSON output is UTF-8 whatever the reports and their names hold: a field
// is cut between characters, a byte that is not part of UTF-8 is read as
// Windows-1252 (as drawing reads it), in a report and in a file's name.
TEST_F(CheckCommand, JsonIsAlwaysUtf8) {
    // The expected text shows the field cut right after the 39 letters and followed by ..., so the
    // multi-byte character after them is dropped whole, never split.
    const std::string a39(39, 'a');
    struct Case {
        std::string file;
        std::string text;
        std::string shown;  // a part of the JSON
    };
    // One file's name itself holds a byte that is not UTF-8. shown is only a fragment that must
    // appear somewhere in the output.
    const Case cases[] = {
        {"cut.txt", "Text^A^" + a39 + "\xC3\xA9" + "b^1\r\n", "\\\"" + a39 + "...\\\" is not a number"},
        {"cp1252.txt", "Text^A^caf\xE9^1\r\n", "\\\"caf\xC3\xA9\\\" is not a number"},
        {"caf\xE9.txt", "Text^A^x^1\r\n", "{\"source\": \"reports/caf\xC3\xA9.txt\""},
        {"utf16.txt", "\xFF\xFEText^A^1^1\r\n", "unknown command word \\\"\xC3\xBF\xC3\xBEText\\\""},
    };
    // All files go to a single check run, so one JSON output must hold every case. Status 1 comes
    // from the error findings among them.
    std::vector<std::string> args{"check", "--json"};
    for (const Case& c : cases) {
        std::ofstream(m_folder / "reports" / c.file, std::ios::binary) << c.text;
        args.push_back("reports/" + c.file);
    }
    const RunResult r = RunTessera(args, m_folder);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const Case& c : cases) EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.file << "\n" << r.out;
    // Python decodes the bytes as strict UTF-8 and then parses the JSON. Any failure prints a
    // traceback, which 2>&1 brings into the compared output in place of valid.
    std::ofstream(m_folder / "out.json", std::ios::binary) << r.out;
    EXPECT_EQ(testpdf::Run("python3 -c 'import json, sys; json.loads(sys.stdin.buffer.read().decode(\"utf-8\")); "
                           "print(\"valid\")' < " + testpdf::Quote(m_folder / "out.json") + " 2>&1"),
              "valid\n");
}

}  // namespace
