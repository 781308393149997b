// One bad line reaches the user in the same words whichever host runs it:
// `tessera render`, `pdf`, `print` and `script`, and the web host's error
// answer, explain it with the same line number, word, field and reason.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/bridge/running_bridge.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/support/private_cups.h"
#include "tests/support/run_tessera.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The web host is started with this origin as allowed, and the page client calls it from the same
// origin.
const std::string kOrigin = "http://shop.example:8080";

// One failing report line, with the command word, the field number and the explanation text that
// every host is expected to print for it.
struct BadLine {
    const char* line;
    const char* word;
    int field;  // 0: no one field
    const char* explanation;
};

// Each report is a good line and then the bad one: line 2.
const BadLine kBadLines[] = {
    {"Text^Total^1,5^2", "Text", 2,
     "Text: field 2 (x) \"1,5\" is not a number (the decimal separator is \".\"; see TESSERA_DECIMAL_SEPARATOR) "
     "[Error 13: Type mismatch]"},
    {"Line^1^1^2", "Line", 4,
     "Line: field 4 (y2) is missing: the line has 3 fields after its word, 7 are needed [Error 9: Subscript out of "
     "range]"},
    {"Color^0^0^99999", "Color", 3, "Color: field 3 (blue) \"99999\" is out of range: -32768 to 32767 [Error 6: Overflow]"},
    {"2D^1^1^2^1^0^-1^0^0^0^Pay^", "2D", 11, "2D: field 11 (data) is empty: a symbol needs data [Error 5: "},
};

class ErrorExplanation : public ::testing::Test {
protected:
    void SetUp() override {
        // The scratch folder is named after the running test, so the two tests that write report
        // files do not share them.
        m_folder = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    fs::path Report(size_t i) {
        const fs::path path = m_folder / ("bad" + std::to_string(i) + ".txt");
        std::ofstream(path) << "Font^Arial^0^12\r\n" << kBadLines[i].line << "\r\n";
        return path;
    }
    fs::path m_folder;
};

// The explanation, up to its end or (for the encoder's own text) up to what the case gives.
void ExpectExplained(const std::string& said, const std::string& before, const BadLine& bad, const char* host) {
    // The location prefix and the explanation must appear together in one piece, so the
    // explanation has to follow straight after the host's prefix. For the 2D case only the text up
    // to "[Error 5: " has to match.
    EXPECT_NE(said.find(before + bad.explanation), std::string::npos) << host << " said:\n" << said;
}

TEST_F(ErrorExplanation, RenderPdfAndScriptSayTheSameWithTheSameLine) {
    for (size_t i = 0; i < std::size(kBadLines); ++i) {
        const BadLine& bad = kBadLines[i];
        const fs::path report = Report(i);
        const std::string name = report.filename().string();
        RunResult render = RunTessera({"render", name, "-o", "page.png"}, m_folder);
        EXPECT_EQ(render.status, 1);
        ExpectExplained(render.err, "tessera: " + name + ":2: ", bad, "render");

        RunResult pdf = RunTessera({"pdf", name, "-o", "out.pdf"}, m_folder);
        EXPECT_EQ(pdf.status, 1);
        ExpectExplained(pdf.err, "tessera: " + name + ":2: ", bad, "pdf");

        // Unlike the other commands, check writes to standard output and puts "error: " after the
        // location.
        RunResult check = RunTessera({"check", name}, m_folder);
        EXPECT_EQ(check.status, 1);
        ExpectExplained(check.out, name + ":2: error: ", bad, "check");

        const std::string script = "SetNumberOfCommands 2\nAddPrintCommand \"Font^Arial^0^12\", 1\nAddPrintCommand \"" +
                                   std::string(bad.line) + "\", 2\nReIndexLines\nDrawPage 1\n";
        std::ofstream(m_folder / "run.script") << script;
        RunResult scripted = RunTessera({"script", "run.script"}, m_folder);
        EXPECT_EQ(scripted.status, 1);
        ExpectExplained(scripted.err, "tessera: run.script:5: DrawPage: report line 2: ", bad, "script");
    }
}

TEST_F(ErrorExplanation, PrintSaysTheSame) {
    TESSERA_REQUIRE_CUPS(cups);
    const std::string queue = cups->AddQueue("Explained");
    for (size_t i = 0; i < std::size(kBadLines); ++i) {
        const std::string name = Report(i).filename().string();
        // The bad line must make print fail with status 1 and the same explanation even though a
        // real queue exists.
        RunResult print = RunTessera({"print", name, "--printer", queue}, m_folder);
        EXPECT_EQ(print.status, 1);
        ExpectExplained(print.err, "tessera: " + name + ":2: ", kBadLines[i], "print");
    }
}

TEST_F(ErrorExplanation, TheWebHostAnswersWithLineWordFieldAndTheSameWords) {
    bridgetest::RunningBridge bridge({kOrigin});
    bridgetest::PageClient page(bridge.Port(), kOrigin);
    // One control handle serves every case, so each pass sets the command count and both lines
    // again before drawing.
    const int ctrl = page.Create();
    for (const BadLine& bad : kBadLines) {
        page.Call(ctrl, "SetNumberOfCommands", json::array({2}));
        page.Call(ctrl, "AddPrintCommand", json::array({"Font^Arial^0^12", 1}));
        page.Call(ctrl, "AddPrintCommand", json::array({bad.line, 2}));
        page.Call(ctrl, "ReIndexLines");
        const json reply = page.Call(ctrl, "DrawPage", json::array({1}));
        ASSERT_TRUE(reply.contains("error")) << reply.dump();
        const json& error = reply["error"];
        // value() with a default makes a missing key fail the comparison instead of throwing.
        EXPECT_EQ(error.value("line", 0), 2) << error.dump();
        EXPECT_EQ(error.value("word", ""), bad.word) << error.dump();
        EXPECT_EQ(error["field"], bad.field) << error.dump();
        // rfind with position 0 is a starts-with check: the answer may add text after the expected
        // explanation, and the shorter 2D text still matches.
        EXPECT_EQ(error.value("explanation", "").rfind(bad.explanation, 0), 0u) << error.dump();
        // A later call that succeeds leaves no failure behind it.
        EXPECT_FALSE(page.Call(ctrl, "GetControlVersion").contains("error"));
    }
}

}  // namespace
