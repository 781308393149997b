/*
 * Runs the built `tessera pdf` command end to end. Each test gets a scratch folder whose work
 * subfolder is handed over in TESSERA_TEMP_DIR, and an opener script in TESSERA_OPEN_COMMAND that
 * appends its arguments to opened.txt, so what the program opened can be read back. Reports are
 * written into the folder or served by a local HTTP server. The PDFs are checked for page count
 * against `tessera pages`, page markers, qpdf and pdfimages, and failures must exit 1 without
 * leaving a partial output or hidden temporary file.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/pdfreport/pdf_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/run_tessera.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Runs `tessera pdf` with a private work folder and a recording opener.
class TesseraPdf : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test so tests never share files.
        m_folder = testpdf::ScratchFolder(std::string("pdfreport-cli-") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directory(m_folder / "work");
        fs::permissions(m_folder / "work", fs::perms::owner_all);
        m_opened = m_folder / "opened.txt";
        const fs::path opener = m_folder / "opener.sh";
        // The script writes each argument on its own line; the recording path is single-quoted so
        // the shell takes it whole.
        std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << m_opened.string() << "'\n";
        fs::permissions(opener, fs::perms::owner_all);
        // The variables are overwritten here and removed in TearDown, so they do not leak into
        // later tests in the same process.
        setenv("TESSERA_TEMP_DIR", (m_folder / "work").c_str(), 1);
        setenv("TESSERA_OPEN_COMMAND", opener.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TESSERA_TEMP_DIR");
        unsetenv("TESSERA_OPEN_COMMAND");
    }
    RunResult Pdf(const std::string& source, const fs::path& output, std::vector<std::string> more = {}) {
        std::vector<std::string> args{"pdf", source, "--output", output.string()};
        args.insert(args.end(), more.begin(), more.end());
        return RunTessera(args, m_folder);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        // Written in binary so the reports' \r\n line endings reach the program unchanged.
        std::ofstream(m_folder / name, std::ios::binary) << text;
        return m_folder / name;
    }

    fs::path m_folder;
    fs::path m_opened;
};

TEST_F(TesseraPdf, EveryBundledExampleBecomesOneCompletePdf) {
    // As they stand: their pictures are read from beside them, no server.
    for (const auto& entry : fs::directory_iterator(fs::path(TESSERA_SOURCE_DIR) / "examples")) {
        if (entry.path().extension() != ".txt") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const fs::path report = entry.path();
        const fs::path out = m_folder / (entry.path().stem().string() + ".pdf");
        RunResult r = Pdf(report.string(), out);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        RunResult pages = RunTessera({"pages", report.string()}, m_folder);
        // The PDF's page count must equal what `tessera pages` prints for the same report, plus
        // its newline.
        EXPECT_EQ(std::to_string(testpdf::PageCount(out)) + "\n", pages.out);
        EXPECT_TRUE(QpdfCheckPasses(out));
        if (ReadAll(entry.path()).find("Image^") != std::string::npos) {
            // Both pictures of the letterhead (logo and signature) are in the file.
            const std::string images = testpdf::Run("pdfimages -list " + testpdf::Quote(out) + " 2>/dev/null");
            // pdfimages -list prints two header lines, so four lines means at least two images.
            EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 4) << images;
        }
    }
    EXPECT_FALSE(fs::exists(m_opened)) << "nothing opened without --open";
}

TEST_F(TesseraPdf, AttachmentsFromTheServerAreMergedOnceForAToPdfSource) {
    testsupport::HttpServer server;
    server.Serve("/a.pdf", MakePdfBytes(m_folder, {"A1", "A2"}));
    // The attachment's pages must land where its line stands, giving P1, A1, A2, P2.
    server.Serve("/report", "ToPDF\r\nText^P1^1^1\r\nPDFReport^" + server.Url("/a.pdf") +
                                "\r\nPageBreak\r\nText^P2^1^1\r\n");
    const fs::path out = m_folder / "report.pdf";
    RunResult r = Pdf(server.Url("/report?id=7"), out, {"--open"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PageMarkers(out), (std::vector<std::string>{"P1", "A1", "A2", "P2"}));
    EXPECT_TRUE(QpdfCheckPasses(out));
    size_t attachmentRequests = 0;
    for (const auto& request : server.Requests()) attachmentRequests += request.path == "/a.pdf";
    EXPECT_EQ(attachmentRequests, 1u) << "the PDF is made once";
    // The opener may run after the program exits, so the file is polled for up to 200 x 50 ms = 10
    // s.
    for (int i = 0; i < 200 && !fs::exists(m_opened); ++i) usleep(50 * 1000);
    EXPECT_EQ(ReadAll(m_opened), fs::absolute(out).string() + "\n") << "the user's file, not the work file";
}

TEST_F(TesseraPdf, FailuresExitWithOneAndNeverLeaveHalfAFile) {
    testsupport::HttpServer server;
    server.Serve("/broken.pdf", "not a pdf");
    // The PDFReport line is the report's second line, hence ":2:" in the message.
    const fs::path report = Write("broken.txt", "Text^P1^1^1\r\nPDFReport^" + server.Url("/broken.pdf") + "\r\n");
    const fs::path out = m_folder / "broken.pdf";
    RunResult r = Pdf(report.string(), out);
    EXPECT_EQ(r.status, 1);
    // The skipped attachment is told as every failing line is: its line, word and reason.
    EXPECT_TRUE(r.err.starts_with("tessera: " + report.string() + ":2: PDFReport: ")) << r.err;
    EXPECT_NE(r.err.find("; the attachment is skipped [Error "), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << "boxes go to standard error: " << r.out;
    EXPECT_EQ(PageMarkers(out), (std::vector<std::string>{"P1"})) << "the rest of the report is still written";

    // Only an attachment that cannot be read: no PDF at all.
    const fs::path nothing = Write("nothing.txt", "PDFReport^" + server.Url("/broken.pdf") + "\r\n");
    // With nothing but the failing attachment there is no page to write, so no file may appear.
    RunResult none = Pdf(nothing.string(), m_folder / "none.pdf");
    EXPECT_EQ(none.status, 1);
    EXPECT_FALSE(fs::exists(m_folder / "none.pdf"));
    // A page with nothing drawn is printed as a blank sheet, and so it is
    // a blank page of the PDF.
    const fs::path empty = Write("empty.txt", "ToPDF\r\n");
    RunResult blank = Pdf(empty.string(), m_folder / "blank.pdf");
    EXPECT_EQ(blank.status, 0) << blank.err;
    EXPECT_EQ(testpdf::PageCount(m_folder / "blank.pdf"), 1);

    const fs::path good = Write("good.txt", "Text^P1^1^1\r\n");
    fs::create_directory(m_folder / "locked");
    Write("locked/keep.pdf", "old");
    // Read and execute only, so nothing can be created in the folder; rights are restored before
    // the checks so cleanup can remove it.
    fs::permissions(m_folder / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    RunResult locked = Pdf(good.string(), m_folder / "locked" / "keep.pdf");
    fs::permissions(m_folder / "locked", fs::perms::owner_all);
    // Root ignores these permissions, so the checks run only for other users.
    if (getuid() != 0) {
        EXPECT_EQ(locked.status, 1);
        EXPECT_EQ(ReadAll(m_folder / "locked" / "keep.pdf"), "old");
    }
    RunResult missingFolder = Pdf(good.string(), m_folder / "no-such-folder" / "x.pdf");
    EXPECT_EQ(missingFolder.status, 1);
    // The message ends with the path asked for and the system's error text.
    EXPECT_TRUE(missingFolder.err.ends_with("/no-such-folder/x.pdf: No such file or directory\n")) << missingFolder.err;
    size_t leftovers = 0;
    // Names beginning with a dot are counted as leftover temporary copies.
    for (const auto& entry : fs::directory_iterator(m_folder)) leftovers += entry.path().filename().string().starts_with(".");
    EXPECT_EQ(leftovers, 0u) << "no temporary copy stays behind";
}

TEST_F(TesseraPdf, ProgressShowsOnATerminalOnly) {
    std::string report;
    for (int p = 1; p <= 3; ++p) report += (p > 1 ? "PageBreak\r\n" : "") + std::string("Text^Page^1^1\r\n");
    const fs::path source = Write("three.txt", report);
    RunResult plain = Pdf(source.string(), m_folder / "plain.pdf");
    EXPECT_EQ(plain.status, 0);
    // Without a terminal nothing is written to standard error.
    EXPECT_TRUE(plain.err.empty()) << plain.err;

    // script(1) runs the program on a pseudo-terminal.
    const std::string command = "script -qec \"" TESSERA_BINARY_DIR "/bin/tessera pdf " + source.string() +
                                " --output " + (m_folder / "tty.pdf").string() + "\" /dev/null";
    const std::string shown = testpdf::Run(command + " 2>&1");
    EXPECT_NE(shown.find("3/3 pages 100%"), std::string::npos) << shown;
    EXPECT_NE(shown.find("pages/s"), std::string::npos) << shown;
    EXPECT_EQ(testpdf::PageCount(m_folder / "tty.pdf"), 3);
}

}  // namespace
}  // namespace tessera
