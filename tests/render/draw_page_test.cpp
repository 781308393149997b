/*
 * Tests TesseraCtrl::DrawPage on the screen, on a printer-like document context and through a PDF
 * writer. Access sets and reads the control's private state, and LoadLines supplies the report
 * lines. FindInk measures what reached the screen. The cases cover page numbering, state carried
 * across pages, end markers, failing lines, screen refreshes, opening a pending PDF part, image
 * cache cleanup, reentry through the message pump and leaked drawing objects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/forms/message_queue.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

using automation::Variant;

// Page n's text stands at n inches, so the height of the ink shows which page was drawn.
const std::vector<std::string> kThreePages = {
    "Font^Arial^0^20", "Text^One^1^1", "PageBreak", "Text^Two^1^2", "PageBreak", "Text^Three^1^3",
};

// Creates the file with one byte, so a later existence check can tell whether drawing deleted it.
void Touch(const std::filesystem::path& file) { std::ofstream(file) << "x"; }

// Page numbers 0 and -3 both draw page 1 and set the current page to 1. Drawing page 3 directly
// leaves it at 0. With page 1's text standing at 96 pixels, page 3's text ends above 288.
TEST(DrawPage, PageNumbersBelowOneDrawPageOneAndMoveTheCurrentPage) {
    for (int16_t page : {int16_t{0}, int16_t{-3}}) {
        TesseraCtrl control;
        LoadLines(control, kThreePages);
        control.DrawPage(page);
        EXPECT_EQ(Access::CurrentPage(control), 1);
        InkBox ink = FindInk(control.Screen());
        EXPECT_LT(ink.bottom, 96) << "page 1's text, standing on 1 inch";
    }
    TesseraCtrl control;
    LoadLines(control, kThreePages);
    control.DrawPage(3);
    EXPECT_EQ(Access::CurrentPage(control), 0) << "a direct draw leaves the current page alone";
    InkBox ink = FindInk(control.Screen());
    EXPECT_GT(ink.top, 250);
    EXPECT_LT(ink.bottom, 288);
}

// Page 2's lines have no fields and draw nothing. Page 3 sets neither colour nor font, yet it
// draws red in the 20-point Arial from page 1, which reads back as height 26.
TEST(DrawPage, EachScreenPageStartsClearedAndStateCarriesOver) {
    TesseraCtrl control;
    LoadLines(control, {"Color^255^0^0", "Font^Arial^0^20", "Text^Red^1^1", "PageBreak", "ToPDF", "", "Text",
                        "PageBreak", "Text^Still red^1^1"});
    control.DrawPage(1);
    EXPECT_FALSE(FindInk(control.Screen()).Empty());
    control.DrawPage(2);
    EXPECT_TRUE(FindInk(control.Screen()).Empty()) << "lines without fields draw nothing";
    control.DrawPage(3);
    InkBox ink = FindInk(control.Screen());
    int red = 0;
    for (int y = ink.top; y <= ink.bottom; ++y) {
        for (int x = ink.left; x <= ink.right; ++x) red += control.Screen().GetPixel(x, y) == 0x0000ffu;
    }
    EXPECT_GT(red, 20) << "colour and font stay from an earlier page";
    EXPECT_EQ(control.Screen().DeviceContext().GetCurrentFontDescription().height, 26);
}

// The -1 line ends page 1, so Hidden at 5 inches never reaches the screen.
TEST(DrawPage, AMinusOneLineEndsThePage) {
    TesseraCtrl control;
    LoadLines(control, {"Text^Drawn^1^1", "-1", "Text^Hidden^1^5", "PageBreak", "Text^Next^1^1"});
    control.DrawPage(1);
    InkBox ink = FindInk(control.Screen());
    EXPECT_LT(ink.bottom, 96);
    EXPECT_EQ(ink.Empty(), false);
    EXPECT_TRUE(FindInk(control.Screen(), 0, 200).Empty());
}

// Neither the unknown word nor the lower-case text draws anything, but the control keeps the last
// word it read as written.
TEST(DrawPage, UnknownWordsAreRememberedAndIgnored) {
    TesseraCtrl control;
    LoadLines(control, {"Frobnicate^1^2", "text^lower^1^1"});
    control.DrawPage(1);
    EXPECT_EQ(Access::CommandWord(control), "text");
    EXPECT_TRUE(FindInk(control.Screen()).Empty());
}

TEST(DrawPage, AFailingLineEndsThePageAndKeepsWhatWasDrawn) {
    auto folder = testpdf::ScratchFolder("draw-page-failing");
    TesseraCtrl control;
    Access::ImageFile(control, 1) = (folder / "KVRcached.png").string();
    Touch(Access::ImageFile(control, 1));
    LoadLines(control, {"Text^Before^1^1", "Text^Bad^one^2", "Text^After^1^3"});
    EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), 13);
    InkBox ink = FindInk(control.Screen());
    EXPECT_FALSE(ink.Empty());
    EXPECT_LT(ink.bottom, 96) << "only the first line";
    EXPECT_TRUE(std::filesystem::exists(Access::ImageFile(control, 1))) << "the image cache is not cleared";
    EXPECT_EQ(Access::CommandWord(control), "Text");
}

// Page 4 of three fails with error 9, but only after the screen is cleared, so page 1's ink is
// gone.
TEST(DrawPage, APageBeyondTheLastFailsAfterClearingTheScreen) {
    TesseraCtrl control;
    LoadLines(control, kThreePages);
    control.DrawPage(1);
    EXPECT_EQ(ErrorOf([&] { control.DrawPage(4); }), 9);
    EXPECT_TRUE(FindInk(control.Screen()).Empty());
}

// Page 1 has three lines before its break, junk included, which gives 3 refreshes. In PDF mode,
// page 2's one line adds one more, for 4.
TEST(DrawPage, RefreshesTheScreenOncePerLineInEveryMode) {
    TesseraCtrl control;
    int refreshes = 0;
    control.Screen().SetRefreshHandler([&](const forms::PictureBox&) { ++refreshes; });
    LoadLines(control, {"Text^a^1^1", "junk", "Color^0^0^0", "PageBreak", "Text^b^1^1"});
    control.DrawPage(1);
    EXPECT_EQ(refreshes, 3);
    Access::IsMakingPDF(control) = 1;
    Access::Pdf(control) = std::make_shared<RecordingWriter>();
    control.DrawPage(2);
    EXPECT_EQ(refreshes, 4);
}

// ToPDF and the unknown word make no writer calls. The first drawing line deletes the old part
// file, opens the part under that name, clears the pending flag and then writes its text, for
// exactly two calls.
TEST(DrawPage, APendingPdfPartOpensBeforeTheFirstDrawingLine) {
    auto folder = testpdf::ScratchFolder("draw-page-part");
    TesseraCtrl control;
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(control) = writer;
    Access::IsMakingPDF(control) = 1;
    Access::PdfPartPending(control) = 1;
    Access::PdfPartFile(control) = (folder / "KVRTmp1.pdf").string();
    Touch(Access::PdfPartFile(control));
    // (A "PDFReport" line first is covered with real attachments in pdfreport_tests.)
    LoadLines(control, {"ToPDF", "NoSuchWord^1", "Text^a^1^1"});
    control.DrawPage(1);
    EXPECT_EQ(Access::PdfPartPending(control), 0);
    EXPECT_FALSE(std::filesystem::exists(Access::PdfPartFile(control))) << "an old part file is deleted first";
    ASSERT_EQ(writer->calls.size(), 2u);
    EXPECT_EQ(writer->calls[0].id, kvrpdf::KVRPDF::kOpenDocument);
    EXPECT_EQ(writer->calls[0].args, std::vector<Variant>{Variant(Access::PdfPartFile(control))});
    EXPECT_EQ(writer->calls[1].id, kvrpdf::KVRPDF::kWriteAlignedText);
}

TEST(DrawPage, MakesARealPdfPageThroughTheWriter) {
    auto folder = testpdf::ScratchFolder("draw-page-writer");
    const auto file = folder / "KVRTmp1.pdf";
    TesseraCtrl control;
    Access::IsMakingPDF(control) = 1;
    Access::PdfPartPending(control) = 1;
    Access::PdfPartFile(control) = file.string();
    LoadLines(control, {"Font^Courier^1^10", "Color^0^0^255", "Text^Total^1.5^2", "Font^Times New Roman^0^14^90",
                        "Text^Sideways^5^6"});
    control.DrawPage(1);
    automation::Variant none[1];
    Access::Pdf(control)->Invoke(kvrpdf::KVRPDF::kCloseDocument, std::span<Variant>(none, 0));

    auto words = testpdf::Words(file);
    const testpdf::Word* total = testpdf::FindWord(words, "Total");
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->xMin, 108, 0.5);
    EXPECT_NEAR(total->yMax, 144, 1.0);
    const testpdf::Word* sideways = testpdf::FindWord(words, "Sideways");
    ASSERT_NE(sideways, nullptr);
    EXPECT_GT(sideways->yMax - sideways->yMin, sideways->xMax - sideways->xMin);
    const std::string fonts = testpdf::Fonts(file);
    EXPECT_NE(fonts.find("LiberationMono-Bold"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("LiberationSerif"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no "), std::string::npos) << fonts;
}

// Screen drawing works without a writer, but switching to PDF mode makes the same page fail with
// error 429.
TEST(DrawPage, WithoutAWriterAPdfPageFailsAndTheScreenStillWorks) {
    TesseraCtrl control;
    Access::Pdf(control) = nullptr;
    LoadLines(control, {"Text^a^1^1"});
    control.DrawPage(1);
    Access::IsMakingPDF(control) = 1;
    EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), 429);
}

// The posted task runs exactly once, during the outer DrawPage, and reloads and redraws mid-page.
// The outer draw still finishes and leaves ink.
TEST(DrawPage, ReentryThroughTheMessagePumpIsSafe) {
    TesseraCtrl control;
    LoadLines(control, kThreePages);
    int nested = 0;
    forms::MessageQueue::ForThisThread().Post([&] {
        ++nested;
        // A host event handler loading another report and drawing it mid-page.
        LoadLines(control, {"Text^Other^2^2", "Text^More^2^3"});
        control.DrawPage(1);
    });
    control.DrawPage(1);
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(FindInk(control.Screen()).Empty());
}

// Drawing clears entries 1, 2 and 500. Entry 2's missing file causes no failure, and the folder
// ends empty.
TEST(ClearImageCache, DeletesTheFilesAndForgivesOnesAlreadyGone) {
    auto folder = testpdf::ScratchFolder("image-cache");
    TesseraCtrl control;
    for (int i : {1, 2, 500}) {
        Access::ImageURL(control, i) = "http://127.0.0.1/" + std::to_string(i);
        Access::ImageFile(control, i) = (folder / ("KVR" + std::to_string(i) + ".tmp")).string();
    }
    Touch(Access::ImageFile(control, 1));
    Touch(Access::ImageFile(control, 500));  // entry 2's file is already gone
    LoadLines(control, {"Text^a^1^1"});
    control.DrawPage(1);
    for (int i : {1, 2, 500}) {
        EXPECT_TRUE(Access::ImageFile(control, i).empty());
        EXPECT_TRUE(Access::ImageURL(control, i).empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// In print mode, DrawPage leaves the cached image file in place.
TEST(ClearImageCache, PrintingKeepsTheCache) {
    auto folder = testpdf::ScratchFolder("image-cache-printing");
    TesseraCtrl control;
    Access::ImageFile(control, 7) = (folder / "KVR7.tmp").string();
    Touch(Access::ImageFile(control, 7));
    Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(folder / "p.pdf", 300, 300, 8.5, 11);
    Access::IsPrinting(control) = 1;
    LoadLines(control, {"Text^a^1^1"});
    control.DrawPage(1);
    EXPECT_TRUE(std::filesystem::exists(Access::ImageFile(control, 7)));
}

// Two screen pages and two printer pages run with fonts and colours changed. The printer's first
// three objects are then selected back, and whatever each swap returns is deleted before EndDoc.
// The live object count must return to its starting value.
TEST(DrawPage, LeavesNoDrawingObjectsBehind) {
    const size_t before = gdi::LiveObjectCount();
    auto folder = testpdf::ScratchFolder("draw-page-leaks");
    {
        TesseraCtrl control;
        LoadLines(control, {"Font^Arial^1^11", "Color^1^2^3", "Text^a^1^1", "Font^Courier^0^9^90", "Color^4^5^6",
                            "Text^b^2^2", "PageBreak", "Font^Arial^0^30", "Text^c^3^3"});
        control.DrawPage(1);
        control.DrawPage(2);
        // A print run on a printer-like context, which puts its own objects back at the end.
        auto printer = std::shared_ptr<gdi::DeviceContext>(gdi::DeviceContext::CreateDocument(folder / "p.pdf", 600, 600, 8.5, 11));
        const gdi::Handle font = printer->GetCurrentObject(gdi::ObjectKind::Font);
        const gdi::Handle pen = printer->GetCurrentObject(gdi::ObjectKind::Pen);
        const gdi::Handle brush = printer->GetCurrentObject(gdi::ObjectKind::Brush);
        Access::PrinterDC(control) = printer;
        Access::IsPrinting(control) = 1;
        control.DrawPage(1);
        control.DrawPage(2);
        for (gdi::Handle own : {font, pen, brush}) gdi::DeleteObject(printer->SelectObject(own));
        printer->EndDoc();
        Access::IsPrinting(control) = 0;
        Access::PrinterDC(control).reset();
    }
    EXPECT_EQ(gdi::LiveObjectCount(), before);
}

}  // namespace
}  // namespace tessera
