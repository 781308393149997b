/*
 * Runs the built tessera program as a child process through RunTessera and checks its exit status,
 * standard output and standard error. A fixture gives each test a fresh temp folder as its working
 * directory, and Write puts report or script files in it. A parameterized table fixes the exit
 * status of argument mistakes: 2 for usage errors with nothing on standard output, 0 for help.
 * Failures found at run time give 1 with a tessera: line on standard error. Rendering is checked
 * through the width and height in the written PNG's header, and the script tests compare the exact
 * result and failure lines of a sample script.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;

// Runs the built program as a user would, in a private folder.
class TesseraCli : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tessera-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // By default a run has no standard input and inherits the environment; clearEnvironment is
    // passed through to RunTessera.
    RunResult Run(std::vector<std::string> args, const std::string& input = {}, bool clearEnvironment = false) const {
        return RunTessera(std::move(args), m_folder, input, clearEnvironment);
    }

    // Writes in binary mode so CR LF line ends reach the file unchanged, and returns the full
    // path.
    fs::path Write(const std::string& name, const std::string& text) const {
        fs::path path = m_folder / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path m_folder;
};

struct UsageCase {
    std::vector<std::string> args;
    int status;
};

// gtest calls this to print a parameter in failure messages, so a failing row shows its arguments
// instead of raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << a << ' ';
}

class CliUsage : public TesseraCli, public ::testing::WithParamInterface<UsageCase> {};

// For usage errors (status 2) the message must go to standard error and nothing to standard
// output.
TEST_P(CliUsage, ExitStatus) {
    RunResult r = Run(GetParam().args);
    EXPECT_EQ(r.status, GetParam().status) << r.out << r.err;
    if (GetParam().status == 2) {
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(r.err.empty());
    }
}

// Status 2 rows: no arguments, an unknown command, render without --output, a page of 0 or a
// non-number, a negative --screen-dpi, pages without a file, and script with two files. Help at
// the top level and for each subcommand gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CliUsage,
    ::testing::Values(UsageCase{{}, 2}, UsageCase{{"frobnicate"}, 2}, UsageCase{{"--help"}, 0},
                      UsageCase{{"render", "--help"}, 0}, UsageCase{{"script", "--help"}, 0},
                      UsageCase{{"pages", "--help"}, 0}, UsageCase{{"render", "r.txt"}, 2},
                      UsageCase{{"render", "r.txt", "--output", "x.png", "--page", "0"}, 2},
                      UsageCase{{"render", "r.txt", "--output", "x.png", "--page", "two"}, 2},
                      UsageCase{{"render", "r.txt", "--output", "x.png", "--screen-dpi", "-5"}, 2},
                      UsageCase{{"pages"}, 2}, UsageCase{{"script", "a", "b"}, 2}));

TEST_F(TesseraCli, HelpNamesEveryCommand) {
    RunResult r = Run({"--help"});
    for (const char* word : {"render", "pages", "script"}) EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

// Standard error carries the error first, then the registry file that was read and the
// tessera-regsvr line to register in it. The paths come from TESSERA_BINARY_DIR, joined with the
// string literals at compile time.
TEST_F(TesseraCli, ObjectThatCannotBeCreatedFailsWith429) {
    RunResult r = Run({"script", "--object", "No.Such.Object"}, "GetControlVersion\n");
    EXPECT_EQ(r.status, 1);
    // The error, then which registry was read and how to register in it.
    EXPECT_TRUE(r.err.starts_with("tessera: Error 429: ActiveX component can't create object\n")) << r.err;
    EXPECT_NE(r.err.find("class registry read was " TESSERA_BINARY_DIR "/registry.tsv"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tessera-regsvr --registry " TESSERA_BINARY_DIR "/registry.tsv"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(TesseraCli, MissingScriptFileIsNamedWithTheSystemsReason) {
    RunResult r = Run({"script", "nothere.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tessera: nothere.txt: No such file or directory\n");
}

// A three-page report in report form: CR LF lines, "^" fields.
const char* const kThreePages =
    "Font^Arial^1^24\r\nColor^0^0^0\r\nText^Page one^1^1\r\nPageBreak\r\n"
    "Text^Page two^2^3\r\nPageBreak\r\nColor^255^0^0\r\nText^Page three^3^5";

// Zero in both fields means the file was no PNG or too short.
struct PngSize {
    uint32_t width = 0, height = 0;
};

// Reads the size from a PNG file's header; zeros for anything else.
PngSize ReadPngSize(const fs::path& path) {
    std::string data = ReadAll(path);
    static const std::string kSignature = "\x89PNG\r\n\x1a\n";
    // 24 bytes covers the 8-byte PNG signature and the first chunk's length and type (the type at
    // offset 12). The IHDR width and height follow at offsets 16 and 20.
    if (data.size() < 24 || data.compare(0, 8, kSignature) != 0 || data.compare(12, 4, "IHDR") != 0) return {};
    // Reads four bytes as a big-endian unsigned number. Each byte goes through uint8_t first, so a
    // byte of 0x80 or more is not sign-extended.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16) |
               (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
    };
    return {be32(16), be32(20)};
}

// kThreePages has two PageBreak lines, so it has 3 pages, and the count is printed alone on a
// line.
TEST_F(TesseraCli, PagesCountsTheReport) {
    Write("report.txt", kThreePages);
    RunResult r = Run({"pages", "report.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
}

TEST_F(TesseraCli, RenderWritesTheScreenPictureAsPng) {
    Write("report.txt", kThreePages);
    struct Case {
        std::vector<std::string> extra;
        PngSize size;
    };
    // Both pairs have the ratio 8.5 : 11. 612 × 792 is that page at 72 per inch, and 816 × 1056
    // matches 96 per inch when no --screen-dpi is given.
    const Case cases[] = {{{}, {816, 1056}}, {{"--page", "3"}, {816, 1056}}, {{"--screen-dpi", "72"}, {612, 792}}};
    std::vector<std::string> pictures;
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", "report.txt", "--output", "page.png"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // Removed before each run so a PNG left by an earlier case cannot pass for this one's.
        fs::remove(m_folder / "page.png");
        RunResult r = Run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        PngSize size = ReadPngSize(m_folder / "page.png");
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
        pictures.push_back(ReadAll(m_folder / "page.png"));
    }
    // Only the first two pictures are compared: page 1 against page 3 at the same size.
    EXPECT_NE(pictures[0], pictures[1]);  // page 1 and page 3 differ
}

// Each failure gives status 1 and one tessera: line. A page past the end names the real page count
// and leaves no output file.
TEST_F(TesseraCli, RenderFailuresAreReportedWithTheirNumber) {
    Write("report.txt", kThreePages);
    RunResult missing = Run({"render", "nothere.txt", "--output", "page.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "tessera: nothere.txt: No such file or directory\n");

    RunResult badPage = Run({"render", "report.txt", "--page", "7", "--output", "page.png"});
    EXPECT_EQ(badPage.status, 1);
    EXPECT_EQ(badPage.err, "tessera: report.txt: page 7 does not exist: the report has 3 pages\n");
    EXPECT_FALSE(fs::exists(m_folder / "page.png"));

    RunResult badOutput = Run({"render", "report.txt", "--output", "no/such/folder/page.png"});
    EXPECT_EQ(badOutput.status, 1);
    EXPECT_EQ(badOutput.err, "tessera: no/such/folder/page.png: No such file or directory\n");
}

// The third argument asks RunTessera for a cleared environment; the page count must still come out
// right.
TEST_F(TesseraCli, RunsFromTheBuildTreeWithNothingInstalled) {
    Write("report.txt", kThreePages);
    RunResult r = Run({"pages", "report.txt"}, {}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3\n");
    // Nothing was written into the user's data folder.
    EXPECT_FALSE(fs::exists(m_folder / ".local"));
}

TEST_F(TesseraCli, ScriptDrivesThePageControl) {
    const std::string script =
        "' a host script\n"
        "\n"
        "GetControlVersion\n"
        "getcompletedprinting\n"
        "NextPage\n"
        "SetNumberOfCommands 3\n"
        "AddPrintCommand \"Text^Say \\\"hi\\\" \\\\ bye^1^1\", 1\n"
        "AddPrintCommand \"PageBreak\", 2\n"
        "AddPrintCommand \"Text^Two^1^1\",3\n"
        "ReIndexLines\n"
        "  NextPage\n"
        "NextPage\n"
        "NextPage\n"
        "PrevPage\n"
        "SaveScreen \"shot.png\"\n"
        "NoSuchMethod\n"
        "DrawPage \"x\"\n"
        "SetDebug 1, 2\n"
        "Pump\n"
        "AddPrintCommand \"unterminated\n"
        "SetIsFission 1.5\n"
        "DrawPage 1 2\n"
        "GetControlVersion\n";
    Write("demo.script", script);
    // The same script runs once from a file and once from standard input; only the name in failure
    // lines changes.
    for (bool fromFile : {true, false}) {
        fs::remove(m_folder / "shot.png");
        RunResult r = fromFile ? Run({"script", "demo.script"}) : Run({"script"}, script);
        EXPECT_EQ(r.status, 1) << r.err;  // some calls failed
        // Results on standard output; message boxes and failures, with the
        // script's line, on standard error.
        EXPECT_EQ(r.out, "GetControlVersion = 14\ngetcompletedprinting = 0\nGetControlVersion = 14\n");
        const std::string name = fromFile ? "demo.script" : "(standard input)";
        EXPECT_EQ(r.err,
                  "[Alert] Last page is currently displayed.\n"
                  "[Alert] Last page is currently displayed.\n"
                  "tessera: " + name + ":16: NoSuchMethod: Error 438: Object doesn't support this property or method\n"
                  "tessera: " + name + ":17: DrawPage: Error 13: Type mismatch\n"
                  "tessera: " + name + ":18: SetDebug: Error 450: Wrong number of arguments or invalid property assignment\n"
                  "tessera: " + name + ":20: AddPrintCommand: Error 2: Syntax error\n"
                  "tessera: " + name + ":22: DrawPage: Error 2: Syntax error\n");
        // SaveScreen wrote a full-width page picture despite the later failures.
        EXPECT_EQ(ReadPngSize(m_folder / "shot.png").width, 816u);
    }
}

// With --object naming Tessera.TesseraCtrl, a script whose only call succeeds ends with status 0,
// and the comment line prints nothing.
TEST_F(TesseraCli, ScriptWithoutFailuresExitsWithZero) {
    RunResult r = Run({"script", "--object", "Tessera.TesseraCtrl"}, "GetControlVersion\n'done\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "GetControlVersion = 14\n");
}

}  // namespace
