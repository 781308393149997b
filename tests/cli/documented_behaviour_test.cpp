// What docs/scripting.md and docs/commands.md say the program does, run as
// the documents show it: the script example's output, keeping a PDF made by
// a script, the line limit of the host-fed route, DrawPage and the page
// NextPage counts from, and a trailing PageBreak.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/support/run_tessera.h"
#include "tests/support/tessera_folder_test.h"

namespace {

namespace fs = std::filesystem;

using DocumentedBehaviour = TesseraFolderTest;

// printf's format as the shell reads it: \n and \" in single quotes.
std::string PrintfText(std::string format) {
    std::string text;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '\\' && i + 1 < format.size() && format[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += format[i];
        }
    }
    return text;
}

TEST_F(DocumentedBehaviour, TheScriptExampleShowsTodaysOutput) {
    const std::string doc = ReadAll(fs::path(TESSERA_SOURCE_DIR) / "docs" / "scripting.md");
    // ```\n$ printf '...' | tessera script\nOUTPUT```
    const std::regex example("```\\n\\$ printf '([^']*)' \\| tessera script\\n([^`]*)```");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(doc, m, example)) << "docs/scripting.md shows a script run";
    const RunResult r = Run({"script"}, PrintfText(m[1]));
    // Results on standard output, failures on standard error, in that order.
    EXPECT_EQ(r.out + r.err, m[2].str());
    EXPECT_NE(r.out.find("GetControlVersion = 14\n"), std::string::npos);
    EXPECT_EQ(r.status, 1);
}

TEST_F(DocumentedBehaviour, AHostFedReportHoldsAtMost32767Lines) {
    const RunResult most = Run({"script"}, "SetNumberOfCommands 32767\nAddPrintCommand \"Text^x^1^1\", 32767\n");
    EXPECT_EQ(most.status, 0) << most.err;
    const RunResult more = Run({"script"}, "SetNumberOfCommands 32768\n");
    EXPECT_EQ(more.status, 1);
    EXPECT_NE(more.err.find("Error 6: Overflow"), std::string::npos) << more.err;
}

TEST_F(DocumentedBehaviour, DrawPageLeavesThePageNextPageCountsFrom) {
    std::string script = "SetNumberOfCommands " + std::to_string(2 * 3 - 1) + "\n";
    for (int page = 1, line = 1; page <= 3; ++page) {
        if (page > 1) script += "AddPrintCommand \"PageBreak\", " + std::to_string(line++) + "\n";
        script += "AddPrintCommand \"Text^Page " + std::to_string(page) + "^1^1\", " + std::to_string(line++) + "\n";
    }
    script += "ReIndexLines\nDrawPage 0\nNextPage\nSaveScreen \"two.png\"\n";
    // Page 1, then "go to page 3": NextPage counts on from page 1.
    script += "DrawPage 0\nDrawPage 3\nSaveScreen \"three.png\"\nNextPage\nSaveScreen \"after.png\"\n";
    const RunResult r = Run({"script"}, script);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(m_folder / "after.png"), ReadAll(m_folder / "two.png"));
    EXPECT_NE(ReadAll(m_folder / "three.png"), ReadAll(m_folder / "two.png"));
}

TEST_F(DocumentedBehaviour, AScriptKeepsItsPdfThroughTheOpenCommand) {
    const fs::path kept = m_folder / "kept";
    fs::create_directories(kept);
    const fs::path opener = m_folder / "keep-pdf";
    std::ofstream(opener) << "#!/bin/sh\ncp \"$1\" \"" << kept.string() << "/\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const std::string script = "SetNumberOfCommands 1\nAddPrintCommand \"Text^Kept^1^1\", 1\nReIndexLines\nMakePDF\n";
    ::setenv("TESSERA_OPEN_COMMAND", opener.c_str(), 1);
    const RunResult r = Run({"script"}, script);
    ::unsetenv("TESSERA_OPEN_COMMAND");
    ASSERT_EQ(r.status, 0) << r.err;
    // The opener runs beside the finished run; it has the file when it comes.
    const fs::path copy = kept / "KVRMain.pdf";
    for (int i = 0; i < 200 && !fs::exists(copy); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(testpdf::PageCount(copy), 1);

    // Not handed on (SetIsFission 1), the PDF goes with the run's folder.
    const RunResult gone = Run({"script"}, "SetIsFission 1\n" + script + "GetPDFMain\n");
    ASSERT_EQ(gone.status, 0) << gone.err;
    const std::string path = gone.out.substr(gone.out.find("GetPDFMain = ") + 13);
    EXPECT_FALSE(fs::exists(path.substr(0, path.find('\n'))));
}

TEST_F(DocumentedBehaviour, ATrailingPageBreakAddsABlankPage) {
    const std::string report = "Font^Arial^0^12\nText^Last^1^1\nPageBreak\n";
    std::ofstream(m_folder / "r.txt") << report;
    EXPECT_EQ(Run({"pages", "r.txt"}).out, "2\n");
    ASSERT_EQ(Run({"pdf", "r.txt", "-o", "r.pdf"}).status, 0);
    EXPECT_EQ(testpdf::PageCount(m_folder / "r.pdf"), 2);
}

}  // namespace
