// PrintPages against the tests' private scheduler: the job files the queue
// keeps are read back and checked page by page.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pagecontrol/document/frm_transfer_control.h"
#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"
#include "platform/printing/scheduler.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/printing/print_dialog.h"
#include "platform/printing/print_error.h"
#include "platform/settings/settings.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"
#include "tests/support/private_cups.h"

namespace tessera {
namespace {

// Builds a report of the given number of pages: one font line, then on each page the text "SheetN"
// and a rectangle, with PageBreak between pages; for 3 pages that is 1 + 3×2 + 2 = 9 lines.
std::vector<std::string> PagesSaying(int pages) {
    std::vector<std::string> lines = {"Font^Arial^0^14"};
    for (int p = 1; p <= pages; ++p) {
        if (p > 1) lines.push_back("PageBreak");
        lines.push_back("Text^Sheet" + std::to_string(p) + "^1^1");
        lines.push_back("Rect^1^2^2^1^0^0^0^0.02");
    }
    return lines;
}

std::string PageText(const std::filesystem::path& pdf, int page) {
    const std::string p = std::to_string(page);
    // -f and -l limit the extraction to one page; pdftotext's error output is discarded.
    return testpdf::Run("pdftotext -f " + p + " -l " + p + " " + testpdf::Quote(pdf) + " - 2>/dev/null");
}

size_t Count(const std::string& text, const std::string& word) {
    size_t n = 0;
    // Each search resumes one character after the last match, so matches can overlap, and "Sheet1"
    // is found twice in "Sheet1 Sheet10"; the reports here stay under ten pages.
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class PrintPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        TESSERA_REQUIRE_CUPS(cups);
        m_cups = cups;
        // Reloading undoes settings that an earlier test changed, such as printerDpi; the baseline
        // drawing-object count is taken before any control exists.
        settings::Reload();
        m_baseline = gdi::LiveObjectCount();
    }
    void TearDown() override {
        // The control is destroyed before the default transfer control is unloaded, and the
        // settings are reloaded to undo changes made through settings::Mutable.
        m_control.reset();
        frmTransferControl::UnloadDefault();
        settings::Reload();
    }

    // Prints lines with the dialog answering (queue, copies), or cancelling when queue is empty.
    TesseraCtrl& Print(const std::vector<std::string>& lines, const std::string& queue, int copies = 1) {
        // Each call replaces m_control, so the control returned by an earlier call is destroyed;
        // callers must check it before calling Print again.
        m_control = std::make_unique<TesseraCtrl>();
        LoadLines(*m_control, lines);
        // The handler applies only while this call runs; it counts dialog calls in m_dialogs and
        // captures queue and copies by reference, which outlive PrintPages.
        printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
            ++m_dialogs;
            if (queue.empty()) return std::nullopt;
            return printing::PrintDialogChoice{queue, copies};
        });
        m_control->PrintPages();
        return *m_control;
    }

    // The state every run leaves, whatever its outcome.
    void ExpectCleanedUp(TesseraCtrl& c) {
        // Whether the run ended in success, cancel or error, it must not still be printing, must
        // have its resolution reset to 72 by 72 and must have released its printer context.
        EXPECT_EQ(Access::IsPrinting(c), 0);
        EXPECT_EQ(Access::XResolution(c), 72);
        EXPECT_EQ(Access::YResolution(c), 72);
        EXPECT_EQ(Access::PrinterDC(c), nullptr);
        EXPECT_EQ(gdi::LiveObjectCount(), m_baseline) << "drawing objects leaked";
    }

    // Nothing of earlier runs reached the queue: a later one-page job is
    // the first and only job the backend kept (jobs leave in order).
    void ExpectNothingPrintedBefore(const std::string& queue) {
        // This replaces m_control through Print, so callers must check the control under test
        // before calling this.
        TesseraCtrl& later = Print(PagesSaying(1), queue);
        ASSERT_EQ(later.GetCompletedPrinting(), 1);
        // Wait for this job itself: an earlier one captured first must not pass for it.
        std::vector<CapturedJob> jobs;
        // Polls every 100 ms, up to 100 times, until the newest captured job contains "Sheet1".
        for (int tries = 0; tries < 100; ++tries) {
            jobs = m_cups->WaitForJobs(queue, 1);
            if (!jobs.empty() && testpdf::FindWord(testpdf::Words(jobs.back().document), "Sheet1")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A job left by an earlier run would make this count higher than one.
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(testpdf::PageCount(jobs[0].document), 1);
    }

    PrivateCups* m_cups = nullptr;
    std::unique_ptr<TesseraCtrl> m_control;
    int m_dialogs = 0;
    size_t m_baseline = 0;
};

TEST_F(PrintPagesTest, EveryPageOnceInOneJobNamedForTheProduct) {
    const std::string queue = m_cups->AddQueue("Pages");
    TesseraCtrl& c = Print(PagesSaying(3), queue);
    EXPECT_EQ(c.GetCompletedPrinting(), 1);
    ExpectCleanedUp(c);

    std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(jobs.size(), 1u);
    // The title is a fixed name, not the name of the report or of any file.
    EXPECT_EQ(jobs[0].title, "Corvane Online");
    ASSERT_EQ(testpdf::PageCount(jobs[0].document), 3);
    for (int page = 1; page <= 3; ++page) {
        const std::string text = PageText(jobs[0].document, page);
        for (int other = 1; other <= 3; ++other) {
            // Each page must contain its own sheet once and no other sheet, which catches pages
            // that are repeated, missing or shifted.
            EXPECT_EQ(Count(text, "Sheet" + std::to_string(other)), other == page ? 1u : 0u)
                << "page " << page << " text: " << text;
        }
    }
}

TEST_F(PrintPagesTest, CopiesOfTheDialogOrTheQueueDefault) {
    struct Case {
        const char* name;
        std::vector<std::string> queueOptions;
        int chosen;
        int expected;
    };
    // A choice of 1 leaves the queue default in place (2 copies in OneKeepsDefault), while 3 wins
    // over that default.
    const Case cases[] = {
        {"One", {}, 1, 1},
        {"Three", {}, 3, 3},
        {"OneKeepsDefault", {"-o", "copies-default=2"}, 1, 2},
        {"ThreeOverDefault", {"-o", "copies-default=2"}, 3, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh queue for each case means WaitForJobs sees only that case's job.
        const std::string queue = m_cups->AddQueue(std::string("Copies") + k.name, k.queueOptions);
        TesseraCtrl& c = Print(PagesSaying(2), queue, k.chosen);
        EXPECT_EQ(c.GetCompletedPrinting(), 1);
        std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(jobs[0].copies, k.expected);
        EXPECT_EQ(testpdf::PageCount(jobs[0].document), 2) << "each page drawn once, whatever the copies";
    }
}

TEST_F(PrintPagesTest, RunsThatPrintNothing) {
    struct Case {
        const char* name;
        bool cancel;
        bool missingQueue;
        std::vector<std::string> lines;
        const char* error;  // part of the kept failure text; empty: none
    };
    const Case cases[] = {
        {"CancelledDialog", true, false, PagesSaying(2), ""},
        {"NoSuchQueue", false, true, PagesSaying(2), "no such printer"},
        // Page 2 fails after page 1 went out: the job is cancelled.
        {"DrawingFailsMidReport",
         false,
         false,
         {"Font^Arial^1^12", "Text^Fine^1^1", "PageBreak", "Font^Arial^0^30", "Text^Broken^x^1"},
         "Text: field 2 (x) \"x\" is not a number [Error 13: Type mismatch]"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string queue = m_cups->AddQueue(std::string("None") + k.name);
        // A cached picture file is deleted at the end of every run.
        std::filesystem::path cached = testpdf::ScratchFolder(std::string("print-") + k.name) / "KVRcached.png";
        std::ofstream(cached) << "x";

        m_control = std::make_unique<TesseraCtrl>();
        LoadLines(*m_control, k.lines);
        Access::ImageFile(*m_control, 1) = cached.string();
        Access::ImageURL(*m_control, 1) = "http://127.0.0.1/p.png";
        printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
            if (k.cancel) return std::nullopt;
            // "_missing" makes a queue name that was never added.
            return printing::PrintDialogChoice{k.missingQueue ? queue + "_missing" : queue, 1};
        });
        m_control->PrintPages();

        EXPECT_EQ(m_control->GetCompletedPrinting(), 0);
        ExpectCleanedUp(*m_control);
        EXPECT_FALSE(std::filesystem::exists(cached));
        EXPECT_EQ(Access::ImageFile(*m_control, 1), "");
        // The run reports nothing to its caller; the control's failure says why.
        const std::string said = tessera::ExplainFailure(m_control->LastFailure());
        // An empty expected error means the run must record no failure, as with a cancelled
        // dialog.
        if (*k.error != '\0') {
            EXPECT_NE(said.find(k.error), std::string::npos) << said;
        } else {
            EXPECT_FALSE(m_control->LastFailure().Failed()) << said;
        }
        // In DrawingFailsMidReport, page 1 had already been sent; this check shows that the
        // started job was cancelled and did not reach the queue.
        ExpectNothingPrintedBefore(queue);
    }
}

TEST_F(PrintPagesTest, NoPagesPrintsNoBlankSheet) {
    const std::string queue = m_cups->AddQueue("Empty");
    // Nothing loaded: the document has no page at all (a loaded report has at least one).
    m_control = std::make_unique<TesseraCtrl>();
    // With nothing loaded, the run has no pages, yet it counts as completed and must send no job.
    ASSERT_EQ(m_control->NumberOfPages(), 0);
    printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
        return printing::PrintDialogChoice{queue, 1};
    });
    m_control->PrintPages();
    TesseraCtrl& c = *m_control;
    EXPECT_EQ(c.GetCompletedPrinting(), 1);
    ExpectCleanedUp(c);
    ExpectNothingPrintedBefore(queue);
}

TEST_F(PrintPagesTest, PdfReportIsNotPrinted) {
    const std::string queue = m_cups->AddQueue("PdfReport");
    m_control = std::make_unique<TesseraCtrl>();
    LoadLines(*m_control, PagesSaying(1));
    // A report loaded as PDF makes PrintPages return early: it counts as completed, shows no
    // dialog, and leaves the 96 set here, because no clean-up step runs.
    Access::LoadedAsPDF(*m_control) = 1;
    Access::XResolution(*m_control) = 96;
    printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
        ++m_dialogs;
        return printing::PrintDialogChoice{queue, 1};
    });
    m_control->PrintPages();
    EXPECT_EQ(m_control->GetCompletedPrinting(), 1);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(Access::XResolution(*m_control), 96) << "no clean-up step runs";
    ExpectNothingPrintedBefore(queue);
}

// A scheduler that goes away in the middle of a job: the run fails, it does
// not claim to have printed, and it says what the spooler said.
TEST_F(PrintPagesTest, SchedulerGoneMidJobIsAFailure) {
    auto own = PrivateCups::Start(testpdf::ScratchFolder("print-scheduler-gone") / "cups");
    ASSERT_NE(own, nullptr);
    own->AddQueueNamed("Leaving");
    // Sends printing to this test's own scheduler; the empty string below puts back the usual one.
    printing::UseScheduler(own->Server());
    // Pages big enough that the document cannot hide in a send buffer.
    std::vector<std::string> lines;
    // 40 pages of 60 lines each, with font sizes from 8 to 16 ((i + p) % 9 + 8) and vertical
    // positions from 1 to 9.85, so the document is too big to fit in a send buffer.
    for (int p = 1; p <= 40; ++p) {
        if (p > 1) lines.push_back("PageBreak");
        for (int i = 0; i < 60; ++i) {
            lines.push_back("Font^Arial^0^" + std::to_string(8 + (i + p) % 9));
            lines.push_back("Text^Line " + std::to_string(i) + " page " + std::to_string(p) + " of many^1^" +
                            std::to_string(1 + i * 0.15));
        }
    }
    m_control = std::make_unique<TesseraCtrl>();
    LoadLines(*m_control, lines);
    bool stopped = false;
    printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
        // Runs in the page loop's first pump, once the job has started.
        forms::MessageQueue::ForThisThread().Post([&] {
            own.reset();
            stopped = true;
        });
        return printing::PrintDialogChoice{"Leaving", 1};
    });
    m_control->PrintPages();
    printing::UseScheduler("");
    // stopped proves the posted task ran during the job and not after it.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(m_control->GetCompletedPrinting(), 0);
    EXPECT_FALSE(printing::LastPrintError().empty());
    EXPECT_EQ(m_control->LastFailure().origin, printing::kCupsOrigin);
    // The failure kept by the control carries the spooler's exact error text.
    EXPECT_EQ(m_control->LastFailure().reason, printing::LastPrintError());
    ExpectCleanedUp(*m_control);
}

// The queue's own resolution and media set the context; the debug boxes
// show the resolution while the run has it.
TEST_F(PrintPagesTest, ResolutionAndPageOfTheQueue) {
    struct Case {
        const char* name;
        std::vector<std::string> queueOptions;
        int fallbackDpi;  // TESSERA_PRINTER_DPI
        int16_t debug;
        std::vector<std::string> boxes;
        const char* pageSize;
    };
    // The fallback dpi applies only when the queue declares no resolution (600 and 200); a queue
    // declaring 300 wins over 600. Letter paper is 612 × 792 points and A4 is 595.276 × 841.89.
    const Case cases[] = {
        {"Plain", {}, 600, 1, {"Getting printer Caps...", "XResolution = 600   YResolution = 600"}, "612 x 792"},
        {"OwnFallback", {}, 200, 1, {"Getting printer Caps...", "XResolution = 200   YResolution = 200"}, "612 x 792"},
        {"A4At300",
         {"-o", "printer-resolution-default=300dpi", "-o", "media-default=iso_a4_210x297mm"},
         600,
         1,
         {"Getting printer Caps...", "XResolution = 300   YResolution = 300"},
         "595.276 x 841.89"},
        {"DebugTwoIsSilent", {"-o", "printer-resolution-default=300dpi"}, 600, 2, {}, "612 x 792"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // This is set again for each case; TearDown's reload undoes it after the test.
        settings::Mutable().printerDpi = k.fallbackDpi;
        const std::string queue = m_cups->AddQueue(std::string("Res") + k.name, k.queueOptions);
        std::vector<std::string> boxes;
        // Records each message box instead of showing it; with debug 1 two boxes are expected, and
        // with debug 2 none.
        forms::ScopedMessageBoxHandler recorder([&](const std::string& text, const std::string& title) {
            EXPECT_EQ(title, "Debug");
            boxes.push_back(text);
        });
        m_control = std::make_unique<TesseraCtrl>();
        m_control->SetDebug(k.debug);
        LoadLines(*m_control, PagesSaying(1));
        printing::ScopedPrintDialogHandler dialog(
            [&]() -> std::optional<printing::PrintDialogChoice> { return printing::PrintDialogChoice{queue, 1}; });
        m_control->PrintPages();
        EXPECT_EQ(m_control->GetCompletedPrinting(), 1);
        EXPECT_EQ(boxes, k.boxes);
        std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
        ASSERT_EQ(jobs.size(), 1u);
        const std::string info = testpdf::Run("pdfinfo " + testpdf::Quote(jobs[0].document));
        // pdfinfo pads the field name with spaces, so the expected text includes that padding.
        EXPECT_NE(info.find(std::string("Page size:       ") + k.pageSize), std::string::npos) << info;
    }
}

// The printed page is the screen page scaled to the printer's resolution.
TEST_F(PrintPagesTest, PrintedPageStandsWhereTheScreenHasIt) {
    const std::string queue = m_cups->AddQueue("Raster", {"-o", "printer-resolution-default=300dpi"});
    const std::vector<std::string> lines = {
        "FillRect^1^2^2^1^0^0^0",
        "Rect^4^5^1.5^2^0^0^0^0.05",
        "Font^Arial^1^24",
        "Text^Placed^2^8",
    };
    TesseraCtrl& c = Print(lines, queue);
    ASSERT_EQ(c.GetCompletedPrinting(), 1);
    // Draws the same page on the screen at 96 pixels per inch, giving c.Screen() for comparison.
    c.DrawPage(1);  // the screen page, at 96 pixels per inch
    std::vector<CapturedJob> jobs = m_cups->WaitForJobs(queue, 1);
    ASSERT_EQ(jobs.size(), 1u);

    // 300 / 96 = 3.125 printed pixels for each screen pixel.
    constexpr double kScale = 300.0 / 96;
    // A letter page at 300 dpi is 8.5 × 300 = 2550 by 11 × 300 = 3300 pixels.
    const testpdf::Raster page = testpdf::Rasterize(jobs[0].document, 300, 0, 0, 2550, 3300);
    ASSERT_EQ(page.width, 2550);
    struct Region {
        const char* name;
        int x0, y0, x1, y1;  // screen pixels
        double tolerance;     // screen pixels
    };
    // A filled box lands on the same pixels; an outline's pen straddles its
    // edge on paper but lies inside on the screen (half of 4.8 pixels); text
    // advances are rounded per glyph on the screen.
    const Region regions[] = {
        {"FillRect", 48, 150, 350, 320, 1.5},
        {"Rect", 340, 440, 580, 700, 3.5},
        {"Text", 150, 700, 500, 800, 4.0},
    };
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        const InkBox screen = FindInk(c.Screen(), r.x0, r.y0, r.x1, r.y1);
        ASSERT_FALSE(screen.Empty());
        // The bounds start with left and top very large and right and bottom at -1, so the first
        // dark pixel sets all four.
        InkBox printed{1 << 30, 1 << 30, -1, -1};
        // The screen region is scaled into printed pixels; FillRect's 48..350 becomes 150..1093.
        for (int y = static_cast<int>(r.y0 * kScale); y < static_cast<int>(r.y1 * kScale); ++y) {
            for (int x = static_cast<int>(r.x0 * kScale); x < static_cast<int>(r.x1 * kScale); ++x) {
                if (!page.Dark(x, y)) continue;
                printed.left = std::min(printed.left, x);
                printed.right = std::max(printed.right, x);
                printed.top = std::min(printed.top, y);
                printed.bottom = std::max(printed.bottom, y);
            }
        }
        ASSERT_FALSE(printed.Empty());
        const double tolerance = r.tolerance * kScale;
        EXPECT_NEAR(printed.left, screen.left * kScale, tolerance);
        EXPECT_NEAR(printed.top, screen.top * kScale, tolerance);
        // Adding 1 turns the inclusive right edge into an exclusive one before comparing; a screen
        // right edge of 99 gives 100 × 3.125 = 312.5.
        EXPECT_NEAR(printed.right + 1, (screen.right + 1) * kScale, tolerance);
        EXPECT_NEAR(printed.bottom + 1, (screen.bottom + 1) * kScale, tolerance);
    }
}

}  // namespace
}  // namespace tessera
