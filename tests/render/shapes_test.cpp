/*
 * Draws Line, Rect, FillRect, RoundRect and FillRoundRect report lines on the screen at 96 pixels
 * per inch, and checks pixel positions, stroke widths and errors. It also checks the writer calls
 * made while a PDF is being made, and the pixels of a print run at 600 or 150 dots per inch read
 * back from a rasterised PDF. Drawn and the PrintedFigures fixture each build a fresh control,
 * load the lines and draw page 1. PrintedFigures also checks that the printer's pen and brush are
 * put back and that no objects are left alive.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

using automation::Variant;

// Colours are 0x00BBGGRR, so red is the low byte.
constexpr gdi::ColorRef kWhite = 0xffffff;
constexpr gdi::ColorRef kBlack = 0x000000;
constexpr gdi::ColorRef kRed = 0x0000ff;
constexpr gdi::ColorRef kBlue = 0xff0000;

// Returns the control by pointer so its screen can be inspected after drawing.
std::unique_ptr<TesseraCtrl> Drawn(const std::vector<std::string>& lines) {
    auto control = std::make_unique<TesseraCtrl>();
    LoadLines(*control, lines);
    control->DrawPage(1);
    return control;
}

// How many pixels of a column (or row) between two limits have the colour.
int RunLength(const forms::PictureBox& p, int x, int y, int dx, int dy, gdi::ColorRef color, int limit = 40) {
    // Counts matching pixels among limit steps from (x, y), not just a contiguous run, so a walk
    // that crosses a stroke of width w gives w.
    int n = 0;
    for (int i = 0; i < limit; ++i) n += p.GetPixel(x + i * dx, y + i * dy) == color;
    return n;
}

TEST(LineCommand, StandsFourHundredthsOfAnInchHigher) {
    auto c = Drawn({"Line^1^2^3^2^0^0^0"});
    const forms::PictureBox& p = c->Screen();
    // Places are inches times 96, with y raised by 0.04 inch: 2 × 96 − 3.84 = 188.16, drawn on row
    // 188, while x runs from 96 to 288.
    for (int x : {96, 192, 288}) EXPECT_EQ(p.GetPixel(x, 188), kBlack) << x;  // 192 - 3.84
    EXPECT_EQ(p.GetPixel(95, 188), kWhite);
    EXPECT_EQ(p.GetPixel(289, 188), kWhite);
    EXPECT_EQ(RunLength(p, 192, 170, 0, 1, kBlack), 1) << "one pixel wide";
    EXPECT_EQ(p.LineWidth(), 1);
}

TEST(LineCommand, WidthFieldOnlyWithExactlyNineFields) {
    // A width in inches after the colour: 0.02 × 96 = 1.92 gives 2 pixels, but any field after the
    // width makes the line ignore it.
    EXPECT_EQ(RunLength(Drawn({"Line^1^2^3^2^0^0^0^0.02"})->Screen(), 192, 170, 0, 1, kBlack), 2);
    EXPECT_EQ(RunLength(Drawn({"Line^1^2^3^2^0^0^0^0.02^x"})->Screen(), 192, 170, 0, 1, kBlack), 1);
    EXPECT_EQ(RunLength(Drawn({"Line^1^2^3^2^0^0^0^0.001"})->Screen(), 192, 170, 0, 1, kBlack), 1)
        << "a width that rounds to 0 draws one pixel";
    auto c = Drawn({"Line^1^2^3^2^0^0^0^0.1"});
    EXPECT_EQ(c->Screen().LineWidth(), 1) << "the width goes back to 1";
}

TEST(RectCommand, FourBarsInsideTheRectangle) {
    // The bars lie inside the rectangle's edges, so rows 92 and 188 are red while row 91 and
    // column 95 stay white.
    auto c = Drawn({"Rect^1^1^2^1^255^0^0^0.03125"});
    const forms::PictureBox& p = c->Screen();
    // X 96, Y 92, W 192, H 96, T 3.
    EXPECT_EQ(p.GetPixel(150, 92), kRed);
    EXPECT_EQ(p.GetPixel(150, 91), kWhite);
    EXPECT_EQ(p.GetPixel(150, 188), kRed);
    EXPECT_EQ(p.GetPixel(150, 189), kWhite);
    EXPECT_EQ(p.GetPixel(96, 140), kRed);
    EXPECT_EQ(p.GetPixel(95, 140), kWhite);
    EXPECT_EQ(p.GetPixel(288, 140), kRed);
    EXPECT_EQ(p.GetPixel(289, 140), kWhite);
    EXPECT_EQ(p.GetPixel(192, 140), kWhite) << "hollow";
    EXPECT_EQ(RunLength(p, 150, 80, 0, 1, kRed), RunLength(p, 150, 170, 0, 1, kRed)) << "top and bottom alike";
    EXPECT_EQ(RunLength(p, 80, 140, 1, 0, kRed), RunLength(p, 270, 140, 1, 0, kRed)) << "left and right alike";
    EXPECT_GE(RunLength(p, 150, 80, 0, 1, kRed), 3);
}

TEST(FillRectCommand, ShortensTheLongerSideByTheLineWidth) {
    // For a 2 by 0.03125 inch bar, the long side runs from 96 to 287, one pixel short of 288,
    // while the short side covers rows 92 to 95 inclusive. A square keeps both sides; a tall bar
    // loses its pixel at the bottom instead (92 + 191).
    auto c = Drawn({"FillRect^1^1^2^0.03125^0^0^0"});
    const forms::PictureBox& p = c->Screen();
    InkBox ink = FindInk(p);
    EXPECT_EQ(ink.left, 96);
    EXPECT_EQ(ink.top, 92);
    EXPECT_EQ(ink.right, 287);
    EXPECT_EQ(ink.bottom, 95);
    auto square = Drawn({"FillRect^1^1^1^1^0^0^0^junk"});
    ink = FindInk(square->Screen());
    EXPECT_EQ(ink.right, 192) << "a square is not shortened; field 8 is ignored";
    EXPECT_EQ(ink.bottom, 188);
    auto tall = Drawn({"FillRect^1^1^0.03125^2^0^0^0"});
    ink = FindInk(tall->Screen());
    EXPECT_EQ(ink.bottom, 92 + 191);
    EXPECT_EQ(ink.right, 99);
}

TEST(RoundRectCommand, LinesAndArcsOfTheTabulatedGeometry) {
    // The radius is 0.25 × 96 = 24, so the straight parts run between the corner centres at x 120
    // and 264 and at y 116 and 164.
    auto c = Drawn({"RoundRect^1^1^2^1^0.25^0.25^0^0^255"});
    const forms::PictureBox& p = c->Screen();
    // X 96, Y 92, W 192, H 96, R 24.
    for (int x : {120, 192, 264}) {
        EXPECT_EQ(p.GetPixel(x, 92), kBlue) << x;
        EXPECT_EQ(p.GetPixel(x, 188), kBlue) << x;
    }
    for (int y : {116, 140, 164}) {
        EXPECT_EQ(p.GetPixel(96, y), kBlue) << y;
        EXPECT_EQ(p.GetPixel(288, y), kBlue) << y;
    }
    EXPECT_EQ(p.GetPixel(96, 92), kWhite) << "the corners are round";
    EXPECT_EQ(p.GetPixel(288, 188), kWhite);
    // Each arc passes 45 degrees from its centre's diagonal.
    struct Corner {
        int cx, cy, sx, sy;
    };
    for (Corner k : {Corner{120, 116, -1, -1}, Corner{264, 116, 1, -1}, Corner{120, 164, -1, 1}, Corner{264, 164, 1, 1}}) {
        // The arc point 45 degrees out from each corner centre lies 24 / √2 ≈ 16.97, so 17, pixels
        // along each axis. A blue pixel within one pixel of it in any direction passes.
        const int x = k.cx + static_cast<int>(std::lround(k.sx * 24 / std::sqrt(2.0)));
        const int y = k.cy + static_cast<int>(std::lround(k.sy * 24 / std::sqrt(2.0)));
        bool near = false;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) near = near || p.GetPixel(x + dx, y + dy) == kBlue;
        }
        EXPECT_TRUE(near) << k.cx << "," << k.cy;
    }
    EXPECT_EQ(p.GetPixel(192, 140), kWhite) << "an outline only";
    EXPECT_EQ(p.LineWidth(), 1);
}

TEST(RoundRectCommand, ZeroRadiusIsAPlainRectangleAndFieldSixOnlyHasToBeANumber) {
    // With a zero radius the corners are square whatever value follows the radius, yet that value
    // must still be a number, else the result is 13. A width after the colour counts only when
    // nothing follows it.
    auto c = Drawn({"RoundRect^1^1^2^1^0^0.5^0^0^255"});
    EXPECT_EQ(c->Screen().GetPixel(96, 92), kBlue);
    EXPECT_EQ(c->Screen().GetPixel(288, 188), kBlue);
    TesseraCtrl control;
    LoadLines(control, {"RoundRect^1^1^2^1^0.25^x^0^0^255"});
    EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), 13);
    EXPECT_EQ(RunLength(Drawn({"RoundRect^1^1^2^1^0.25^0.25^0^0^255^0.02"})->Screen(), 192, 80, 0, 1, kBlue), 2);
    EXPECT_EQ(RunLength(Drawn({"RoundRect^1^1^2^1^0.25^0.25^0^0^255^0.02^x"})->Screen(), 192, 80, 0, 1, kBlue), 1);
}

TEST(FillRoundRectCommand, DiscsAndBandsMeetWithoutAGap) {
    auto c = Drawn({"FillRoundRect^1^1^2^1^0.25^0.25^0^0^255^ignored^more"});
    const forms::PictureBox& p = c->Screen();
    // Every pixel inside the rounded outline (with a one-pixel margin for the edge) is blue.
    const double x0 = 96, y0 = 92, x1 = 288, y1 = 188, r = 24;
    int gaps = 0;
    for (int y = 92; y <= 188; ++y) {
        for (int x = 96; x <= 288; ++x) {
            // Clamping the pixel onto the rectangle inset by r gives the nearest point of the
            // shape's core. The distance test therefore keeps pixels inside the rounded outline,
            // less 1.5 pixels at the edge.
            const double cx = std::clamp<double>(x, x0 + r, x1 - r);
            const double cy = std::clamp<double>(y, y0 + r, y1 - r);
            if (std::hypot(x - cx, y - cy) > r - 1.5) continue;
            gaps += p.GetPixel(x, y) != kBlue;
        }
    }
    EXPECT_EQ(gaps, 0);
    EXPECT_EQ(p.GetPixel(96, 92), kWhite);
    EXPECT_EQ(p.FillColor(), 0u) << "the fill colour is put back";
}

TEST(Figures, DeviceValuesBeyondThirtyTwoBitsFail) {
    struct Case {
        const char* line;
        bool drawsFirst;  // the sum overflows after something was drawn
    };
    // Each line gives error 6 and leaves the line width at 1. For example, 30000000 inches × 96 is
    // 2.88e9, past 32 bits, and 11000000 + 12000000 inches overflows only as a sum. A height of
    // 22369621 inches is 2147483616 pixels, which fits alone but overflows once the top is added,
    // after part of the rectangle is on screen.
    for (Case k : {Case{"Line^30000000^1^1^1^0^0^0", false}, Case{"Rect^1^1^1^1^0^0^0^30000000", false},
                   Case{"Rect^11000000^1^12000000^1^0^0^0", false}, Case{"Rect^1^1^1^22369621^0^0^0", true},
                   Case{"FillRect^11000000^1^12000000^1^0^0^0", false},
                   Case{"RoundRect^1^1^2^1^0.25^30000000^0^0^0", false},
                   Case{"Line^1^2^3^2^0^0^0^400", false}}) {
        TesseraCtrl control;
        auto writer = std::make_shared<RecordingWriter>();
        LoadLines(control, {k.line});
        EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), 6) << k.line;
        EXPECT_EQ(FindInk(control.Screen()).Empty(), !k.drawsFirst) << k.line;
        EXPECT_EQ(control.Screen().LineWidth(), 1) << k.line;
    }
}

TEST(Figures, TheWriterGetsThePapersPlacesAndWidthsInPoints) {
    TesseraCtrl control;
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(control) = writer;
    Access::IsMakingPDF(control) = 1;
    // The trailing 9 on FillRect and 7 on FillRoundRect are ignored; neither call carries a width.
    LoadLines(control, {"Line^1^2^3^2^0^0^0", "Line^1^2^3^2^300^0^0^0.02", "Rect^1^1^2^1^255^0^0^2.5",
                        "FillRect^1^1^2^0.03125^0^0^0^9", "RoundRect^1^1^2^1^0.25^0.25^0^0^255",
                        "FillRoundRect^1^1^2^1^0.25^0.5^0^0^255^7"});
    control.DrawPage(1);
    using V = std::vector<Variant>;
    auto s = [](double v) { return Variant(static_cast<float>(v)); };
    auto i = [](int v) { return Variant(static_cast<int16_t>(v)); };
    ASSERT_EQ(writer->calls.size(), 6u);
    EXPECT_EQ(writer->calls[0].id, kvrpdf::KVRPDF::kDrawLine);
    // Every top edge (and a line's both ends) 0.04 inch higher, as on screen
    // and paper; widths in points, the field's inches times 72, and one
    // point without a field.
    EXPECT_EQ(writer->calls[0].args, (V{s(1), s(1.96), s(3), s(1.96), i(0), i(0), i(0), s(1)}));
    EXPECT_EQ(writer->calls[1].args, (V{s(1), s(1.96), s(3), s(1.96), i(300), i(0), i(0), s(0.02 * 72)}));
    EXPECT_EQ(writer->calls[2].id, kvrpdf::KVRPDF::kDrawRectangle);
    EXPECT_EQ(writer->calls[2].args, (V{s(1), s(0.96), s(2), s(1), i(255), i(0), i(0), s(2.5 * 72)}));
    EXPECT_EQ(writer->calls[3].id, kvrpdf::KVRPDF::kFillRectangle);
    EXPECT_EQ(writer->calls[3].args, (V{s(1), s(0.96), s(2), s(0.03125), i(0), i(0), i(0)}));
    EXPECT_EQ(writer->calls[4].id, kvrpdf::KVRPDF::kDrawRoundRectangle);
    EXPECT_EQ(writer->calls[4].args,
              (V{s(1), s(0.96), s(2), s(1), s(0.25), s(0.25), i(0), i(0), i(255), s(1)}));
    EXPECT_EQ(writer->calls[5].id, kvrpdf::KVRPDF::kFillRoundRectangle);
    EXPECT_EQ(writer->calls[5].args, (V{s(1), s(0.96), s(2), s(1), s(0.25), s(0.5), i(0), i(0), i(255)}));
    // While a PDF is being made nothing is drawn on the screen.
    EXPECT_TRUE(FindInk(control.Screen()).Empty());
}

// A print run of figures on a printer-like context, read back as pixels.
class PrintedFigures : public ::testing::Test {
protected:
    // The pen, the brush and the object count are checked before EndDoc finishes the file, and
    // only then can the test rasterise it; the control is destroyed on return.
    void Print(const std::vector<std::string>& lines, int dpiX = 600, int dpiY = 600) {
        m_file = testpdf::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) / "p.pdf";
        const size_t before = gdi::LiveObjectCount();
        TesseraCtrl control;
        auto printer = std::shared_ptr<gdi::DeviceContext>(gdi::DeviceContext::CreateDocument(m_file, dpiX, dpiY, 8.5, 11));
        Access::PrinterDC(control) = printer;
        Access::IsPrinting(control) = 1;
        Access::XResolution(control) = static_cast<int16_t>(dpiX);
        Access::YResolution(control) = static_cast<int16_t>(dpiY);
        const gdi::Handle pen = printer->GetCurrentObject(gdi::ObjectKind::Pen);
        const gdi::Handle brush = printer->GetCurrentObject(gdi::ObjectKind::Brush);
        LoadLines(control, lines);
        control.DrawPage(1);
        EXPECT_EQ(printer->GetCurrentObject(gdi::ObjectKind::Pen), pen) << "the pen is put back";
        EXPECT_EQ(printer->GetCurrentObject(gdi::ObjectKind::Brush), brush) << "the brush is put back";
        EXPECT_EQ(gdi::LiveObjectCount(), before) << "no pens or brushes left behind";
        printer->EndDoc();
    }
    std::filesystem::path m_file;
};

TEST_F(PrintedFigures, LineAtSixHundredPixelsPerInch) {
    Print({"Line^1^2^3^2^0^0^0"});
    // From (600, 1176) to (1800, 1176): look at rows 1170 to 1181 of a 600 dpi raster.
    testpdf::Raster r = testpdf::Rasterize(m_file, 600, 590, 1170, 1220, 12);
    ASSERT_EQ(r.width, 1220);
    EXPECT_TRUE(r.Dark(10 + 600, 6));
    EXPECT_TRUE(r.Dark(10 + 1190, 6));
    EXPECT_FALSE(r.Dark(10 + 600, 3));
    EXPECT_FALSE(r.Dark(5, 6)) << "starts at x 600";
}

TEST_F(PrintedFigures, WidthsFollowTheirOwnResolution) {
    // On 600 x 300 pixels per inch, the same 0.02 inch is 12 pixels for
    // RoundRect (horizontal scale) and 6 for Line (vertical scale).
    Print({"RoundRect^1^1^2^1^0.25^0.25^0^0^0^0.02", "Line^5^1^5^3^0^0^0^0.02"}, 600, 300);
    auto thicknessAcross = [&](int x0, int yInch) {
        // Rasterises one row 60 pixels wide, centred on x0, and counts its dark pixels.
        testpdf::Raster r = testpdf::Rasterize(m_file, 600, x0 - 30, yInch, 60, 1);
        int dark = 0;
        for (int x = 0; x < r.width; ++x) dark += r.Dark(x, 0);
        return dark;
    };
    // The rasteriser may widen a stroke by a pixel on each side.
    EXPECT_NEAR(thicknessAcross(600, 840), 13, 1.5) << "RoundRect's left edge";
    EXPECT_NEAR(thicknessAcross(3000, 1200), 7, 1.5) << "the Line";
}

TEST_F(PrintedFigures, RectFillRectAndFilledRoundRect) {
    Print({"Rect^1^1^2^1^255^0^0^0.01", "FillRect^1^3^2^0.5^0^0^0", "FillRoundRect^4^1^2^1^0.25^0.25^0^0^0",
           "RoundRect^4^3^2^1^0^0^0^0^0"});
    // The whole 8.5 by 11 inch page at 150 per inch is 1275 by 1650 pixels. Tops sit 0.04 × 150 =
    // 6 pixels higher, so a figure at 1 inch starts on row 144.
    testpdf::Raster r = testpdf::Rasterize(m_file, 150, 0, 0, 1275, 1650);
    ASSERT_EQ(r.width, 1275);
    // At 150 dpi: Rect outline around (150, 144)-(450, 294), hollow inside.
    EXPECT_TRUE(r.Dark(300, 144) || r.Dark(300, 145));
    EXPECT_FALSE(r.Dark(300, 220));
    // FillRect: solid from x 150 to 450, y 444 to 519.
    EXPECT_TRUE(r.Dark(300, 480));
    // FillRoundRect: solid in the middle, empty in the very corner.
    EXPECT_TRUE(r.Dark(750, 220));
    // The filled round box spans x 600 to 900 with a radius of 37.5. Column 601 is inside the band
    // at row 220 but outside the arc at row 145.
    EXPECT_TRUE(r.Dark(601, 220)) << "the left band";
    EXPECT_FALSE(r.Dark(601, 145)) << "the rounded corner";
    // A zero-radius RoundRect is a plain outline with a sharp corner.
    EXPECT_TRUE(r.Dark(601, 445) || r.Dark(600, 444));
    EXPECT_FALSE(r.Dark(750, 520));
}

}  // namespace
}  // namespace tessera
