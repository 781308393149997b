/*
 * Drives the page control's Font and Color report commands through LoadLines and DrawPage, then
 * checks the font and colour state that is left behind. It looks in three places: the screen
 * context, a printer-like context drawing into a scratch PDF, and the calls a RecordingWriter
 * receives while a PDF is being made. Printer and PDF modes are switched on by writing the
 * control's fields through Access before the first DrawPage, and most cases build a fresh
 * TesseraCtrl so no state carries over.
 */
#include <gtest/gtest.h>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

using automation::Variant;

// A control with a printer-like context at the given resolution, drawing
// into a scratch PDF.
struct PrintingControl {
    // Sets the printer context, the printing flag and both resolutions before anything is drawn.
    // The resolutions are stored as 16-bit values, and the scratch page is 8.5 by 11 inches.
    explicit PrintingControl(int dpiX = 600, int dpiY = 600) {
        auto folder = testpdf::ScratchFolder("font-color-printer");
        Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(folder / "p.pdf", dpiX, dpiY, 8.5, 11);
        Access::IsPrinting(control) = 1;
        Access::XResolution(control) = static_cast<int16_t>(dpiX);
        Access::YResolution(control) = static_cast<int16_t>(dpiY);
    }
    gdi::DeviceContext& Printer() { return *Access::PrinterDC(control); }
    TesseraCtrl control;
};

gdi::LogFont ScreenFont(TesseraCtrl& control) { return control.Screen().DeviceContext().GetCurrentFontDescription(); }

TEST(FontCommand, FitsTheCellHeightToTheLargestWholePixelNotAboveTheWantedHeight) {
    struct Case {
        const char* line;
        int32_t height;
    };
    // The expected heights are the point size times 96 / 72, rounded down: 11 gives 14.67, so 14.
    // A fractional size gives the result of a whole size, so 10.5 gives the same 13 as 10, and
    // 11.5 the same 16 as 12.
    for (Case c : {Case{"Font^Arial^0^10", 13}, Case{"Font^Arial^0^11", 14}, Case{"Font^Arial^0^12", 16},
                   Case{"Font^Arial^0^10.5", 13}, Case{"Font^Arial^0^11.5", 16}, Case{"Font^Arial^0^72", 96}}) {
        TesseraCtrl control;
        LoadLines(control, {c.line});
        control.DrawPage(1);
        EXPECT_EQ(ScreenFont(control).height, c.height) << c.line;
    }
    // On the printer the height is that of half a point less: 12 points at 600 per inch gives 11.5
    // × 600 / 72 = 95.8, so 95.
    PrintingControl printing;
    LoadLines(printing.control, {"Font^Arial^0^12"});
    printing.control.DrawPage(1);
    EXPECT_EQ(printing.Printer().GetCurrentFontDescription().height, 95) << "11.5 points at 600 pixels per inch";
}

TEST(FontCommand, DescriptionCarriesWeightAngleAndTheFixedArguments) {
    struct Case {
        const char* line;
        int32_t weight;
        int32_t escapement;
        const char* face;
    };
    // Only the exact text 1 in the bold field gives weight 700. The angle is degrees times ten,
    // truncated (12.34 gives 123), and is read only when nothing follows it. The screen swaps
    // Courier for Courier New, but only for that exact spelling.
    for (Case c : {Case{"Font^Arial^1^10", 700, 0, "Arial"}, Case{"Font^Arial^Y^10", 0, 0, "Arial"},
                   Case{"Font^Arial^01^10", 0, 0, "Arial"}, Case{"Font^Arial^1^10^90", 700, 900, "Arial"},
                   Case{"Font^Arial^1^10^90^x", 700, 0, "Arial"}, Case{"Font^Arial^0^10^12.34", 0, 123, "Arial"},
                   Case{"Font^Courier^1^10", 700, 0, "Courier New"}, Case{"Font^courier^0^10", 0, 0, "courier"}}) {
        TesseraCtrl control;
        LoadLines(control, {c.line});
        control.DrawPage(1);
        gdi::LogFont font = ScreenFont(control);
        EXPECT_EQ(font.weight, c.weight) << c.line;
        EXPECT_EQ(font.escapement, c.escapement) << c.line;
        EXPECT_EQ(font.faceName, c.face) << c.line;
        EXPECT_EQ(font.width, 0);
        EXPECT_EQ(font.orientation, 0);
        EXPECT_EQ(font.quality, 2);
        EXPECT_EQ(font.pitchAndFamily, 0x30);
        EXPECT_EQ(font.charSet, 0);
    }
}

TEST(FontCommand, PrinterKeepsCourier) {
    PrintingControl printing;
    LoadLines(printing.control, {"Font^Courier^1^10"});
    printing.control.DrawPage(1);
    gdi::LogFont font = printing.Printer().GetCurrentFontDescription();
    EXPECT_EQ(font.faceName, "Courier");
    EXPECT_EQ(font.weight, 700);
    // Half a point less than 10 at 600 per inch: 9.5 × 600 / 72 = 79.2, so 79.
    EXPECT_EQ(font.height, 79);
}

TEST(FontCommand, MakingAPdfSetsTheWriterAndTheScreen) {
    TesseraCtrl control;
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(control) = writer;
    Access::IsMakingPDF(control) = 1;
    LoadLines(control, {"Font^Courier^1^10", "Font^Arial^0^8^45"});
    control.DrawPage(1);
    ASSERT_EQ(writer->calls.size(), 2u);
    EXPECT_EQ(writer->calls[0].id, kvrpdf::KVRPDF::kSelectFont);
    // The writer gets the face as written, the bold field as a 16-bit integer, the size as a
    // 32-bit integer and the angle as a float, which is 0 when the line has no angle.
    EXPECT_EQ(writer->calls[0].args,
              (std::vector<Variant>{Variant("Courier"), Variant(int16_t{1}), Variant(int32_t{10}), Variant(0.0f)}));
    EXPECT_EQ(writer->calls[1].args,
              (std::vector<Variant>{Variant("Arial"), Variant(int16_t{0}), Variant(int32_t{8}), Variant(45.0f)}));
    // While a PDF is made the screen font is set too, without the Courier rule.
    LoadLines(control, {"Font^Courier^1^10"});
    control.DrawPage(1);
    EXPECT_EQ(ScreenFont(control).faceName, "Courier");
}

TEST(FontCommand, BadFieldsFailBeforeAnythingIsSet) {
    struct Case {
        const char* line;
        int16_t makingPdf;
        int error;
    };
    // A line with too few fields gives 9, a size or angle that is not a number gives 13, and a
    // value past the 16-bit range gives 6. While a PDF is made the bold field must be a number, so
    // Y gives 13 there, though the screen takes it as not bold.
    for (Case c : {Case{"Font^Arial^0", 0, 9}, Case{"Font^Arial^0^big", 0, 13}, Case{"Font^Arial^0^", 0, 13},
                   Case{"Font^Arial^0^40000", 0, 6}, Case{"Font^Arial^0^10^up", 0, 13},
                   Case{"Font^Arial^Y^10", 1, 13}, Case{"Font^Arial^70000^10", 1, 6}}) {
        TesseraCtrl control;
        auto writer = std::make_shared<RecordingWriter>();
        Access::Pdf(control) = writer;
        Access::IsMakingPDF(control) = c.makingPdf;
        const gdi::Handle before = control.Screen().DeviceContext().GetCurrentObject(gdi::ObjectKind::Font);
        LoadLines(control, {c.line});
        EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), c.error) << c.line;
        EXPECT_TRUE(writer->calls.empty()) << c.line;
        EXPECT_EQ(control.Screen().DeviceContext().GetCurrentObject(gdi::ObjectKind::Font), before) << c.line;
    }
}

TEST(FontCommand, ReplacedFontsAreDeletedButTheStartUpFontIsNot) {
    const size_t before = gdi::LiveObjectCount(gdi::ObjectKind::Font);
    {
        TesseraCtrl control;
        const gdi::Handle startup = Access::SavedFont(control);
        // Three fonts are made per draw and the page is drawn twice, yet only one extra font is
        // alive afterwards: each replaced font is deleted, while the start-up font stays alive.
        LoadLines(control, {"Font^Arial^0^11", "Font^Arial^0^12", "Font^Times New Roman^1^9", "Text^x^1^1"});
        control.DrawPage(1);
        control.DrawPage(1);
        EXPECT_EQ(gdi::LiveObjectCount(gdi::ObjectKind::Font), before + 1) << "only the selected font lives";
        EXPECT_TRUE(gdi::KindOf(startup)) << "the start-up font is still there";
    }
    EXPECT_EQ(gdi::LiveObjectCount(gdi::ObjectKind::Font), before) << "shut-down deletes the last one";
}

TEST(ColorCommand, ScreenForeColourIsTheColourValue) {
    struct Case {
        const char* line;
        gdi::ColorRef value;
    };
    // Colour values are 0x00BBGGRR, so red lands in the low byte. Each component is clamped to
    // 0..255 and rounded: 300 gives 0xFF, -5 gives 0 and 127.5 gives 0x80.
    for (Case c : {Case{"Color^0^0^255", 0xFF0000}, Case{"Color^255^0^0", 0x0000FF}, Case{"Color^1^2^3", 0x030201},
                   Case{"Color^300^0^0", 0x0000FF}, Case{"Color^-5^0^0", 0x000000}, Case{"Color^0^127.5^0", 0x008000}}) {
        TesseraCtrl control;
        LoadLines(control, {c.line, "Font^Arial^1^40", "Text^I^1^1"});
        control.DrawPage(1);
        EXPECT_EQ(control.Screen().ForeColor(), c.value) << c.line;
        EXPECT_EQ(control.Screen().DeviceContext().GetTextColor(), c.value) << c.line;
        // The text's solid middle is in that colour.
        InkBox ink = FindInk(control.Screen());
        EXPECT_EQ(control.Screen().GetPixel((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2), c.value)
            << c.line;
    }
}

TEST(ColorCommand, PrinterGetsABrushAPenAndTheTextColourWithoutLeaks) {
    const size_t before = gdi::LiveObjectCount();
    {
        PrintingControl printing;
        gdi::DeviceContext& dc = printing.Printer();
        LoadLines(printing.control, {"Color^300^0^0"});
        printing.control.DrawPage(1);
        EXPECT_EQ(gdi::GetBrushDescription(dc.GetCurrentObject(gdi::ObjectKind::Brush))->color, 0x0000FFu);
        gdi::LogPen pen = *gdi::GetPenDescription(dc.GetCurrentObject(gdi::ObjectKind::Pen));
        EXPECT_EQ(pen.color, 0x0000FFu);
        EXPECT_EQ(pen.width, 1);
        EXPECT_EQ(pen.style, gdi::kPenSolid);
        EXPECT_EQ(dc.GetTextColor(), 0x0000FFu);
        // The Color command adds two objects here, a brush and a pen; the text colour is not an
        // object.
        EXPECT_EQ(gdi::LiveObjectCount(), before + 2);

        LoadLines(printing.control, {"Color^0^0^255"});
        printing.control.DrawPage(1);
        EXPECT_EQ(gdi::LiveObjectCount(), before + 2) << "the second Color deletes what the first made";
        EXPECT_EQ(dc.GetTextColor(), 0xFF0000u);
        // Selects stock objects back into the context, so the control's brush and pen are no
        // longer selected in it when the scope ends.
        dc.SelectObject(gdi::GetStockObject(gdi::kWhiteBrush));
        dc.SelectObject(gdi::GetStockObject(gdi::kBlackPen));
    }
}

TEST(ColorCommand, WriterGetsTheComponentsAsRead) {
    TesseraCtrl control;
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(control) = writer;
    Access::IsMakingPDF(control) = 1;
    LoadLines(control, {"Color^300^0^7"});
    control.DrawPage(1);
    ASSERT_EQ(writer->calls.size(), 1u);
    EXPECT_EQ(writer->calls[0].id, kvrpdf::KVRPDF::kSelectColor);
    // The writer gets the components as they were read, unclamped, each as a 16-bit integer.
    EXPECT_EQ(writer->calls[0].args,
              (std::vector<Variant>{Variant(int16_t{300}), Variant(int16_t{0}), Variant(int16_t{7})}));
    EXPECT_EQ(control.Screen().ForeColor(), 0u) << "the screen colour is not touched";
    // Too few fields, a non-number, and a value past the 16-bit range each fail, and none of them
    // reaches the writer.
    for (const char* bad : {"Color^1^2", "Color^1^2^x", "Color^1^2^33000"}) {
        LoadLines(control, {bad});
        EXPECT_NE(ErrorOf([&] { control.DrawPage(1); }), 0) << bad;
    }
    EXPECT_EQ(writer->calls.size(), 1u);
}

}  // namespace
}  // namespace tessera
