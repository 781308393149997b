/*
 * Tests TesseraCtrl::MakePDF end to end: report lines are loaded, with attachment placeholders
 * swapped for URLs on a local HTTP server, and the run's output is checked. A RecordingForwarder
 * stands in as the PDF writer, so each test can see the order of open, new-page and close calls,
 * then read the page markers of the main file, run the qpdf check, and inspect the error boxes
 * collected in m_shown. Some tests watch a run from inside through the screen's refresh handler,
 * by looking for KVRHeld files. Others run MakePDF in a child process under a file-size limit to
 * make writes fail. Fission stays on unless a test turns it off, so no reader is started.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "components/pdfmerge/pdf_merge.h"
#include "platform/forms/message_queue.h"
#include "tests/pdfreport/pdf_fixture.h"
#include "tests/support/http_server.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
// The three writer calls that decide the document's shape; every other recorded call is dropped by
// DocumentCalls.
constexpr automation::DispId kOpen = kvrpdf::KVRPDF::kOpenDocument;
constexpr automation::DispId kClose = kvrpdf::KVRPDF::kCloseDocument;
constexpr automation::DispId kNew = kvrpdf::KVRPDF::kNewPage;

// The writer calls that shape the file, in order.
std::vector<automation::DispId> DocumentCalls(const std::vector<automation::DispId>& ids) {
    // Order and repeats are kept, so recorded ids {open, text, new, close} give {open, new,
    // close}, and two new pages in a row stay as two entries.
    std::vector<automation::DispId> shape;
    for (auto id : ids) {
        if (id == kOpen || id == kClose || id == kNew) shape.push_back(id);
    }
    return shape;
}

class MakePdf : public PdfRunTest {
protected:
    // The base setup runs first, because the served PDFs are built with MakePdfBytes in m_folder.
    void SetUp() override {
        PdfRunTest::SetUp();
        m_server.Serve("/a.pdf", MakePdfBytes(m_folder, {"A1", "A2"}));
        m_server.Serve("/b.pdf", MakePdfBytes(m_folder, {"B1"}));
        // An HTML body in place of a PDF, which the broken cases expect to be refused and skipped.
        m_server.Serve("/broken.pdf", "<html>Not Found</html>");
        // With fission on, GetPDFMain returns the bare path and nothing is opened, as
        // TheReaderOpensTheFileUnlessFission shows.
        m_control.SetIsFission(1);
        // Swaps in the recording writer; the control and m_writer share it, so the ids the control
        // records can be read through m_writer.
        Access::Pdf(m_control) = m_writer;
    }
    // Report lines with {A}, {B}, {BROKEN} and {MISSING} standing for attachment URLs.
    std::vector<std::string> Lines(std::vector<std::string> lines) const {
        // Each key is replaced at most once per line, at its first occurrence, so a line that
        // names the same placeholder twice keeps the second one as text.
        for (std::string& line : lines) {
            auto put = [&](const std::string& key, const std::string& url) {
                if (size_t at = line.find(key); at != std::string::npos) line.replace(at, key.size(), url);
            };
            put("{A}", m_server.Url("/a.pdf"));
            put("{B}", m_server.Url("/b.pdf"));
            put("{BROKEN}", m_server.Url("/broken.pdf"));
            // HttpServer::ClosedPort gives the URL used by the missing case, which expects the
            // fetch to fail and the attachment to be skipped.
            put("{MISSING}", "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::ClosedPort()) + "/gone.pdf");
        }
        return lines;
    }
    // With fission on, this is the unquoted path of KVRMain.pdf in the work folder.
    fs::path Main() { return m_control.GetPDFMain(); }

    testsupport::HttpServer m_server;
    TesseraCtrl m_control;
    std::shared_ptr<RecordingForwarder> m_writer = std::make_shared<RecordingForwarder>();
};

// Traced example, "two in a row": P1 is ended by a close before A; A and B follow with no report
// part between them, so no open or close separates them; P2 then reopens and gets its NewPage,
// giving {open, close, open, new, close}. An empty marker stands for a blank page that is kept.
TEST_F(MakePdf, PartsAndAttachmentsLandInReportOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<automation::DispId> calls;
        std::vector<std::string> pages;
    };
    const Case cases[] = {
        // Every page of the report ends with NewPage; the writer leaves out
        // the empty page that begins after the last one.
        {"one page", {"Text^P1^1^1"}, {kOpen, kNew, kClose}, {"P1"}},
        {"three pages",
         {"Text^P1^1^1", "PageBreak", "Text^P2^1^1", "PageBreak", "Text^P3^1^1"},
         {kOpen, kNew, kNew, kNew, kClose},
         {"P1", "P2", "P3"}},
        {"attachment first", {"PDFReport^{A}", "Text^P1^1^1"}, {kOpen, kNew, kClose}, {"A1", "A2", "P1"}},
        {"attachment last",
         {"Text^P1^1^1", "PageBreak", "Text^P2^1^1", "PDFReport^{A}"},
         {kOpen, kNew, kClose},
         {"P1", "P2", "A1", "A2"}},
        {"two in a row",
         {"Text^P1^1^1", "PDFReport^{A}", "PDFReport^{B}", "Text^P2^1^1"},
         {kOpen, kClose, kOpen, kNew, kClose},
         {"P1", "A1", "A2", "B1", "P2"}},
        {"ending a page",
         {"Text^P1^1^1", "PDFReport^{B}", "PageBreak", "Text^P2^1^1", "PageBreak", "Text^P3^1^1"},
         {kOpen, kClose, kOpen, kNew, kNew, kClose},
         {"P1", "B1", "P2", "P3"}},
        {"on a page of its own",
         {"Text^P1^1^1", "PageBreak", "PDFReport^{B}", "PageBreak", "Text^P2^1^1"},
         {kOpen, kNew, kClose, kOpen, kNew, kClose},
         {"P1", "B1", "P2"}},
        // Blank pages are printed, so they are in the PDF too.
        {"blank last page", {"Text^P1^1^1", "PageBreak"}, {kOpen, kNew, kNew, kClose}, {"P1", ""}},
        {"blank middle page",
         {"Text^P1^1^1", "PageBreak", "Color^0^0^0", "PageBreak", "Text^P3^1^1"},
         {kOpen, kNew, kNew, kNew, kClose},
         {"P1", "", "P3"}},
        {"blank page after an attachment's page",
         {"PDFReport^{B}", "PageBreak", "PageBreak", "Text^P3^1^1"},
         {kOpen, kNew, kNew, kClose},
         {"B1", "", "P3"}},
        {"only blank pages", {"PageBreak", "PageBreak"}, {kOpen, kNew, kNew, kNew, kClose}, {"", "", ""}},
        // So are pages whose lines draw nothing that shows: empty text, a
        // box of no size, text in a font of size 0.
        {"a last page that shows nothing",
         {"Text^P1^1^1", "PageBreak", "Text^^1^1", "FillRect^1^1^0^0^0^0^0", "Font^Arial^0^0", "Text^x^1^2",
          "Font^Arial^0^12"},
         {kOpen, kNew, kNew, kClose},
         {"P1", ""}},
        {"a one-page report that shows nothing", {"Text^^1^1"}, {kOpen, kNew, kClose}, {""}},
        // No blank page around attachments that have pages of their own.
        {"attachments on pages of their own in a row",
         {"Text^P1^1^1", "PageBreak", "PDFReport^{A}", "PageBreak", "PDFReport^{B}", "PageBreak", "Text^P2^1^1"},
         {kOpen, kNew, kClose, kOpen, kNew, kClose},
         {"P1", "A1", "A2", "B1", "P2"}},
        // A page whose only drawing is an attachment is the attachment
        // alone, whatever Font and Color lines stand around it.
        {"a font line before an attachment",
         {"Font^Arial^0^12", "PDFReport^{B}", "Text^P1^1^1"},
         {kOpen, kClose, kOpen, kNew, kClose},
         {"B1", "P1"}},
        {"font and colour lines after the last attachment",
         {"Text^P1^1^1", "PageBreak", "PDFReport^{B}", "Font^Arial^0^12", "Color^255^0^0"},
         {kOpen, kNew, kClose, kOpen, kClose},
         {"P1", "B1"}},
        {"font and colour lines around an attachment, then a page",
         {"Color^0^0^255", "PDFReport^{B}", "Font^Arial^0^12", "PageBreak", "Text^P2^1^1"},
         {kOpen, kClose, kOpen, kNew, kClose},
         {"B1", "P2"}},
        {"drawing after an attachment has a page of its own",
         {"Text^P1^1^1", "PDFReport^{B}", "Font^Arial^0^12", "Text^P1b^1^1"},
         {kOpen, kClose, kOpen, kNew, kClose},
         {"P1", "B1", "P1b"}},
    };
    // Every case reuses one control and one writer. The ids are cleared each time but m_shown is
    // not, so an error box from one case also fails every later case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_writer->ids.clear();
        LoadLines(m_control, Lines(c.lines));
        m_control.MakePDF();
        // The streamed text is evaluated only when the expectation fails, so front() is read only
        // when m_shown has an entry.
        EXPECT_TRUE(m_shown.empty()) << m_shown.front().second;
        EXPECT_EQ(DocumentCalls(m_writer->ids), c.calls);
        EXPECT_EQ(PageMarkers(Main()), c.pages);
        EXPECT_TRUE(QpdfCheckPasses(Main()));
        // Checked after each case so that a run which leaves PDF mode on cannot carry into the
        // next case.
        EXPECT_EQ(Access::IsMakingPDF(m_control), 0);
        // Only the finished file stays behind.
        std::vector<std::string> left;
        // The listing has to be exactly KVRMain.pdf: no part, held or merge file may be left
        // behind, on any path through the run.
        for (const auto& entry : fs::directory_iterator(m_folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"KVRMain.pdf"});
    }
}

// Coordinates are in points, 72 to the inch. Text^Left^1^2 puts the word at x = 72, with the lower
// edge of its box at 144. The word on page 2 is checked in the same way, so it is not shifted by
// the page before it.
TEST_F(MakePdf, TextKeepsItsPlaceOnEveryPage) {
    LoadLines(m_control, {"Font^Arial^0^12", "Text^Left^1^2", "PageBreak", "Text^Right^5.5^9.25"});
    m_control.MakePDF();
    const auto words = testpdf::Words(Main());
    const testpdf::Word* left = testpdf::FindWord(words, "Left");
    const testpdf::Word* right = testpdf::FindWord(words, "Right");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_NEAR(left->xMin, 72, 0.5);
    EXPECT_NEAR(left->yMax, 144, 1.0);
    EXPECT_NEAR(right->xMin, 5.5 * 72, 0.5);
    EXPECT_NEAR(right->yMax, 9.25 * 72, 1.0);
    EXPECT_EQ(testpdf::PageCount(Main()), 2);
}

// The part name moves on past each skipped attachment. With one failure the run ends on
// KVRTmp2.pdf, whether or not a report page came first. With two failures it ends on KVRTmp3.pdf.
TEST_F(MakePdf, ABrokenOrMissingAttachmentIsSkippedWithAFreshPartName) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> pages;
        size_t errors;
        std::string partFile;
    };
    const Case cases[] = {
        {"broken", {"Text^P1^1^1", "PDFReport^{BROKEN}", "Text^P2^1^1"}, {"P1", "P2"}, 1, "KVRTmp2.pdf"},
        {"missing", {"Text^P1^1^1", "PDFReport^{MISSING}", "Text^P2^1^1"}, {"P1", "P2"}, 1, "KVRTmp2.pdf"},
        {"broken first", {"PDFReport^{BROKEN}", "Text^P1^1^1"}, {"P1"}, 1, "KVRTmp2.pdf"},
        {"two failures, then a good one",
         {"Text^P1^1^1", "PDFReport^{BROKEN}", "PDFReport^{MISSING}", "PDFReport^{B}", "Text^P2^1^1"},
         {"P1", "B1", "P2"},
         2,
         "KVRTmp3.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_shown.clear();
        LoadLines(m_control, Lines(c.lines));
        m_control.MakePDF();
        // ASSERT stops this case at once, so the checks on each box's text never run against a
        // count that is already wrong.
        ASSERT_EQ(m_shown.size(), c.errors);
        for (const auto& [title, text] : m_shown) {
            EXPECT_EQ(title, "Error");
            EXPECT_TRUE(text.starts_with("An error occured while attempting to import a PDF attachment to a report.\r\n"
                                         "The error is "))
                << text;
            EXPECT_TRUE(text.ends_with("\r\nThe attachment will be skipped.")) << text;
        }
        // Read after the run, so this is the last part name the control used, not a file that
        // still exists.
        EXPECT_EQ(fs::path(Access::PdfPartFile(m_control)).filename(), c.partFile);
        EXPECT_EQ(PageMarkers(Main()), c.pages);
        EXPECT_TRUE(QpdfCheckPasses(Main()));
    }
}

// The served request must carry the agent set on the control, not a default one.
TEST_F(MakePdf, AttachmentsComeWithTheControlsUserAgent) {
    m_control.SetHttpUserAgent("Ledger/2");
    LoadLines(m_control, Lines({"Text^P1^1^1", "PDFReport^{A}"}));
    m_control.MakePDF();
    auto last = m_server.LastRequest();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->path, "/a.pdf");
    EXPECT_EQ(last->userAgent, "Ledger/2");
}

// Only KVRTmp1 to KVRTmp100 and KVRMerge.pdf are removed before the run. KVRTmp101 lies outside
// that range and must survive.
TEST_F(MakePdf, LeftoverPartsOneToAHundredAreCleanedUp) {
    for (int n : {1, 7, 100, 101}) std::ofstream(m_folder / ("KVRTmp" + std::to_string(n) + ".pdf")) << "old";
    std::ofstream(m_folder / "KVRMerge.pdf") << "old";
    LoadLines(m_control, {"Text^P1^1^1"});
    m_control.MakePDF();
    for (int n : {1, 7, 100}) EXPECT_FALSE(fs::exists(m_folder / ("KVRTmp" + std::to_string(n) + ".pdf"))) << n;
    EXPECT_TRUE(fs::exists(m_folder / "KVRTmp101.pdf"));
    EXPECT_FALSE(fs::exists(m_folder / "KVRMerge.pdf"));
}

// The x field "one" is not a number. The run shows exactly one Error box and still leaves PDF
// mode.
TEST_F(MakePdf, AFailureMidRunShowsOneErrorAndLeavesPdfMode) {
    LoadLines(m_control, {"Text^P1^1^1", "PageBreak", "Text^P2^one^1"});
    m_control.MakePDF();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].first, "Error");
    EXPECT_EQ(m_shown[0].second, "Error = 13 Type mismatch");
    EXPECT_EQ(Access::IsMakingPDF(m_control), 0);

    // With no writer, MakePDF raises an error to the caller (ErrorOf sees 429) instead of showing
    // a box, so m_shown stays at the one earlier entry.
    Access::Pdf(m_control) = nullptr;
    EXPECT_EQ(ErrorOf([&] { m_control.MakePDF(); }), 429) << "no writer: raised, not shown";
    EXPECT_EQ(Access::IsMakingPDF(m_control), 0);
    EXPECT_EQ(m_shown.size(), 1u);
}

TEST_F(MakePdf, TheReaderOpensTheFileUnlessFission) {
    const fs::path record = m_folder / "opened.txt";
    const fs::path opener = m_folder / "opener.sh";
    // The script writes its argument count and first argument to a .tmp file, then renames it, so
    // the poll below never reads a half-written record.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".tmp'\nmv '"
                          << record.string() << ".tmp' '" << record.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    settings::Mutable().openCommand = opener.string();
    LoadLines(m_control, {"Text^P1^1^1"});

    m_control.MakePDF();
    EXPECT_EQ(m_control.GetPDFMain(), Work("KVRMain.pdf")) << "fission: the bare path, nothing opened";

    m_control.SetIsFission(0);
    m_control.MakePDF();
    // With fission off, GetPDFMain wraps the path in double quotes, but the opener receives one
    // argument without them.
    EXPECT_EQ(m_control.GetPDFMain(), "\"" + Work("KVRMain.pdf") + "\"");
    // The opener runs on its own; give it time to write its record.
    for (int i = 0; i < 200 && !fs::exists(record); ++i) usleep(50 * 1000);
    EXPECT_EQ(ReadAll(record), "1\n" + Work("KVRMain.pdf") + "\n") << "one argument, the path without quotes";
}

TEST_F(MakePdf, TheHostSeesTheWholeFileEvenInTheMiddleOfARun) {
    LoadLines(m_control, Lines({"Text^P1^1^1", "PDFReport^{A}", "Text^P2^1^1", "PDFReport^{B}", "Text^P3^1^1"}));
    std::vector<std::vector<std::string>> seen;
    // A host script that looks at the file whenever an attachment has just been appended.
    // The host runs whenever the screen is repainted, as a pumped script would.
    m_control.Screen().SetRefreshHandler([&](const forms::PictureBox&) {
        // The first snapshot is taken once, while only KVRHeld1 exists. Snapshots taken after
        // KVRHeld2 appears can repeat; seen[1] is the first of them. Each must show a complete
        // main file with the pages so far.
        if (fs::exists(m_folder / "KVRHeld2.pdf") || (fs::exists(m_folder / "KVRHeld1.pdf") && seen.empty())) {
            seen.push_back(PageMarkers(m_control.GetPDFMain()));
        }
    });
    m_control.MakePDF();
    m_control.Screen().SetRefreshHandler(nullptr);
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::vector<std::string>{"P1"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"P1", "A1", "A2", "P2"}));
    EXPECT_EQ(PageMarkers(Main()), (std::vector<std::string>{"P1", "A1", "A2", "P2", "B1", "P3"}));
}

TEST_F(MakePdf, AFailingFinalPassKeepsEveryPartThatReads) {
    LoadLines(m_control, Lines({"Text^P1^1^1", "PDFReport^{A}", "Text^P2^1^1", "PDFReport^{B}", "Text^P3^1^1"}));
    // Something spoils the set-aside attachment A while the run goes on.
    bool spoiled = false;
    m_control.Screen().SetRefreshHandler([&](const forms::PictureBox&) {
        // Writes once, when KVRHeld4 first appears. It overwrites KVRHeld2, the set-aside copy of
        // attachment A, with a header and no body, so the final pass finds one part that does not
        // read.
        if (!spoiled && fs::exists(m_folder / "KVRHeld4.pdf")) {
            std::ofstream(m_folder / "KVRHeld2.pdf", std::ios::binary | std::ios::trunc) << "%PDF-1.4 spoiled";
            spoiled = true;
        }
    });
    m_control.MakePDF();
    m_control.Screen().SetRefreshHandler(nullptr);
    ASSERT_TRUE(spoiled);
    // Only A's pages are lost; the report parts and B are still joined in order.
    EXPECT_EQ(PageMarkers(Main()), (std::vector<std::string>{"P1", "P2", "B1", "P3"}));
    EXPECT_TRUE(QpdfCheckPasses(Main()));
    ASSERT_EQ(m_shown.size(), 1u) << "the one part that did not read";
    EXPECT_EQ(m_shown[0].first, "Error");
    EXPECT_TRUE(m_shown[0].second.starts_with("An error occured while attempting to import a PDF attachment"))
        << m_shown[0].second;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(m_folder)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"KVRMain.pdf"});
}

// The merge library's join of inputs into output, and its size.
uintmax_t Join(const std::vector<fs::path>& inputs, const fs::path& output) {
    // The job is built from the output path, each input is added with kAddPages, and apClose
    // writes the file; the size is returned so the test can place the limit.
    const int32_t job = pdfmerge::apCreateMerge(output.string());
    for (const fs::path& input : inputs) pdfmerge::apSetFunction(job, pdfmerge::kAddPages, 0, 0, input.string(), "0");
    EXPECT_EQ(pdfmerge::apClose(job), 0) << pdfmerge::LastError();
    return fs::file_size(output);
}

TEST_F(MakePdf, AFinalJoinThatFailsAppendsThePartsOneAtATime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A report part of one page and a big attachment, as files, to size the limit.
    LoadLines(m_control, {"Text^P1^1^1"});
    m_control.MakePDF();
    const fs::path part = m_folder / "part.pdf";
    fs::rename(Main(), part);
    std::vector<std::string> bigPages;
    for (int i = 1; i <= 60; ++i) bigPages.push_back("C" + std::to_string(i));
    const std::string made = MakePdfBytes(m_folder, bigPages);
    std::ofstream(m_folder / "pages.pdf", std::ios::binary) << made;
    // As the merge library writes it, so that joins add to its size.
    Join({m_folder / "pages.pdf"}, m_folder / "big.pdf");
    const std::string big = ReadAll(m_folder / "big.pdf");
    m_server.Serve("/big.pdf", big);
    // Files may grow to halfway between what fits (the big download, two
    // parts joined) and what does not (the big attachment joined to a part):
    // the run's one join of all three fails for want of room, as on a full disk.
    const uintmax_t fits = std::max<uintmax_t>(big.size(), Join({part, part}, m_folder / "two.pdf"));
    const uintmax_t tooBig = Join({part, m_folder / "big.pdf"}, m_folder / "joined.pdf");
    // The 2048 byte margin guarantees a real gap, so the midpoint lies strictly between the two
    // sizes.
    ASSERT_LT(fits + 2048, tooBig) << "part " << fs::file_size(part) << ", big " << big.size();
    // The midpoint: fits of 100000 and tooBig of 110000 give a limit of 105000. The big download
    // and the P2 join still fit, but the run's join of P1 with the big attachment does not.
    const rlim_t limit = static_cast<rlim_t>((fits + tooBig) / 2);

    LoadLines(m_control, Lines({"Text^P1^1^1", "PDFReport^" + m_server.Url("/big.pdf"), "Text^P2^1^1"}));
    // In a child process, so the limit stops real writes; a write past it
    // fails instead of ending the process.
    auto run = [&] {
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the child.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &limited);
        m_control.MakePDF();
        std::string said = "pages:";
        for (const std::string& page : PageMarkers(Main())) said += " " + page;
        said += "; boxes:";
        for (const auto& [title, text] : m_shown) said += " " + title + " \"" + text + "\"";
        std::fprintf(stderr, "%s\n", said.c_str());
        // _Exit ends the child without atexit handlers or gtest teardown; the parent judges only
        // the exit code and the line on stderr.
        std::_Exit(0);
    };
    // Only the attachment whose own append does not fit is lost, with the merge error box.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "pages: P1 P2; boxes: Error \"An error occured while attempting to import a PDF attachment to a "
                "report.\r\nThe error is [0-9]+ [^\"]+\r\nThe attachment will be skipped.\"\n");
}

TEST_F(MakePdf, AnAttachmentAnsweredWithAnErrorStatusIsNamedInTheBox) {
    // A valid PDF body sent with status 404; the status alone must cause the refusal.
    m_server.Serve("/gone.pdf", MakePdfBytes(m_folder, {"G1"}), 404);
    LoadLines(m_control, Lines({"Text^P1^1^1", "PDFReport^" + m_server.Url("/gone.pdf"), "Text^P2^1^1"}));
    m_control.MakePDF();
    ASSERT_EQ(m_shown.size(), 1u);
    // The box names the URL and the status line, and the report's pages on either side are kept.
    EXPECT_NE(m_shown[0].second.find(m_server.Url("/gone.pdf") + " answered HTTP 404 Not Found"), std::string::npos)
        << m_shown[0].second;
    EXPECT_EQ(PageMarkers(Main()), (std::vector<std::string>{"P1", "P2"}));
}

TEST_F(MakePdf, AToPdfReportIsMadeWhileLoadingAndNotShown) {
    // The report served here carries a topdf line, so loading it makes the PDF at once, with the
    // attachment after the report's page.
    m_server.Serve("/report", "Text^Shown^1^5\r\ntopdf\r\nPDFReport^" + m_server.Url("/b.pdf") + "\r\n");
    m_control.GetURLData(m_server.Url("/report?id=1"));
    EXPECT_TRUE(m_control.LoadedAsPDF());
    EXPECT_EQ(PageMarkers(Main()), (std::vector<std::string>{"Shown", "B1"}));
    // The band from 0 to 300 of the screen must carry no ink.
    EXPECT_TRUE(FindInk(m_control.Screen(), 0, 300).Empty()) << "the page itself is not drawn on the screen";

    m_server.Serve("/plain", "Text^Shown^1^1\r\n");
    // A later load without topdf clears LoadedAsPDF.
    m_control.GetURLData(m_server.Url("/plain?id=2"));
    EXPECT_FALSE(m_control.LoadedAsPDF());
}

TEST_F(MakePdf, PdfReportLinesDoNothingOnTheScreen) {
    LoadLines(m_control, Lines({"Text^P1^1^1", "PDFReport^{A}"}));
    // On the screen a PDFReport line neither fetches its URL nor reaches the writer.
    m_control.DrawPage(1);
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_TRUE(m_writer->ids.empty());
}

}  // namespace
}  // namespace tessera
