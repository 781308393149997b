/*
 * Draws into image and document device contexts and checks the results through pixels, and for
 * documents through a PDF reading helper. The TextContext fixture selects a font with a
 * transparent background. FindInk bounds every non-white pixel, so alignment and rotation can be
 * checked by position. The figure tests select a pen and brush and put the old ones back before
 * deleting them, because a selected object cannot be deleted. The document tests check device
 * caps, page ends, and where words land in the PDF.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"

namespace gdi {
namespace {

struct Ink {
    // Starts inverted: left and top are high, right and bottom are -1. The first ink pixel sets
    // all four, and right < 0 means no ink was found.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < 0; }
};

Ink FindInk(DeviceContext& dc) {
    Ink ink;
    for (int y = 0; y < dc.Height(); ++y) {
        for (int x = 0; x < dc.Width(); ++x) {
            // 0xffffff is white in either byte order, so the raw colour can be compared directly.
            if (dc.GetPixel(x, y) == 0xffffff) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Pixels as 0xrrggbb, the way they read in the assertions.
uint32_t PixelAt(DeviceContext& dc, int x, int y) {
    ColorRef c = dc.GetPixel(x, y);
    // ColorRef keeps red in its low byte, so the components are rearranged to put red high.
    return (static_cast<uint32_t>(RedOf(c)) << 16) | (GreenOf(c) << 8) | BlueOf(c);
}

// A context with a font of the given cell height selected; deletes it again.
class TextContext : public ::testing::Test {
protected:
    void Use(const char* face, int32_t height, int32_t escapement = 0) {
        LogFont lf;
        lf.height = height;
        lf.escapement = escapement;
        lf.faceName = face;
        m_font = CreateFontIndirect(lf);
        // The fixture's TearDown selects the system font back before deleting this one, so that
        // DeleteObject can succeed.
        m_dc->SelectObject(m_font);
        m_dc->SetBkMode(kTransparent);
    }
    void TearDown() override {
        // Deselected first, because a selected object cannot be deleted.
        m_dc->SelectObject(GetStockObject(kSystemFont));
        DeleteObject(m_font);
    }
    // Each test starts with a 400 by 300 image at 96 pixels per inch.
    std::unique_ptr<DeviceContext> m_dc = DeviceContext::CreateForImage(400, 300, 96, 96);
    Handle m_font;
};

TEST_F(TextContext, PositiveHeightIsTheCellHeight) {
    for (const char* face : {"Arial", "Courier New", "Times New Roman"}) {
        for (int32_t height : {13, 14, 15, 95}) {
            Use(face, height);
            // A positive height is the whole cell: ascent plus descent equals it exactly, for
            // every face and size listed.
            EXPECT_EQ(m_dc->FontAscent() + m_dc->FontDescent(), height) << face;
            EXPECT_NEAR(m_dc->GetTextExtent("Xg").cy, height, 0.001);
            // Releases this font before the next Use replaces m_font.
            TearDown();
        }
    }
}

TEST_F(TextContext, AlignmentPlacesTheCellAroundTheReferencePoint) {
    Use("Arial", 40);
    struct Case {
        uint32_t align;
        bool inkAboveY;  // whole ink above the reference y
        bool inkBelowY;
    };
    for (Case c : {Case{kTaBottom, true, false}, Case{kTaTop, false, true}, Case{kTaBaseline, true, false}}) {
        // A fresh context gives each case a blank canvas. Destroying the old context releases its
        // selection of m_font.
        m_dc = DeviceContext::CreateForImage(400, 300, 96, 96);
        m_dc->SelectObject(m_font);
        m_dc->SetBkMode(kTransparent);
        m_dc->SetTextAlign(c.align);
        m_dc->TextOut(100, 150, "HHH");
        Ink ink = FindInk(*m_dc);
        ASSERT_FALSE(ink.Empty());
        EXPECT_GE(ink.left, 100);
        // Allowing the left ink to start up to 4 pixels right of x = 100 covers the glyph's side
        // bearing.
        EXPECT_LE(ink.left, 104);
        if (c.inkAboveY) {
            EXPECT_LT(ink.bottom, 150) << c.align;
        }
        if (c.inkBelowY) {
            EXPECT_GE(ink.top, 150) << c.align;
        }
        if (c.align == kTaBaseline) {
            EXPECT_GE(ink.bottom, 148) << "capitals stand on the base line";
        }
        if (c.align == kTaBottom) {
            // With bottom alignment the cell ends at y = 150 and the base line lies FontDescent
            // above it. The capitals' last row sits one pixel above the base line.
            EXPECT_NEAR(ink.bottom, 150 - m_dc->FontDescent() - 1, 1);
        }
    }
}

TEST_F(TextContext, RightAndCentreAlignmentMeasureTheText) {
    Use("Arial", 30);
    const double width = m_dc->GetTextExtent("Wide text").cx;
    m_dc->SetTextAlign(kTaRight | kTaTop);
    m_dc->TextOut(300, 10, "Wide text");
    Ink ink = FindInk(*m_dc);
    // Right-aligned text ends at x = 300, so its last inked column is 299.
    EXPECT_NEAR(ink.right, 299, 2);
    // The ink width may differ from the advance width by a few pixels of side bearing.
    EXPECT_NEAR(ink.right - ink.left, width, 4);

    m_dc = DeviceContext::CreateForImage(400, 300, 96, 96);
    m_dc->SelectObject(m_font);
    m_dc->SetBkMode(kTransparent);
    m_dc->SetTextAlign(kTaCenter | kTaTop);
    m_dc->TextOut(200, 10, "Wide text");
    ink = FindInk(*m_dc);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 200, 2);
}

TEST_F(TextContext, EscapementTurnsTheTextCounterClockwise) {
    // An escapement of 900, in tenths of a degree, is a quarter turn.
    Use("Arial", 20, 900);
    m_dc->SetTextAlign(kTaBaseline);
    m_dc->TextOut(200, 250, "UPWARDS TEXT");
    Ink ink = FindInk(*m_dc);
    EXPECT_GT(ink.bottom - ink.top, 3 * (ink.right - ink.left)) << "runs up the page";
    // The text starts at the reference point and rises from y = 250 to above y = 200.
    EXPECT_LE(ink.bottom, 250);
    EXPECT_LT(ink.top, 200);
    EXPECT_LE(ink.right, 200) << "the glyphs stand to the left of a base line that points up";
}

TEST_F(TextContext, UpdateCurrentPositionWritesOnFromWhereTheLastTextEnded) {
    Use("Arial", 20);
    m_dc->MoveTo(10, 50);
    m_dc->SetTextAlign(kTaUpdateCp | kTaTop);
    // With kTaUpdateCp the arguments 300, 300 are ignored. Drawing starts at the current position
    // (10, 50) and then moves it on by the text's width.
    m_dc->TextOut(300, 300, "AB");
    const Point after = m_dc->GetCurrentPosition();
    EXPECT_EQ(after.y, 50);
    EXPECT_NEAR(after.x, 10 + m_dc->GetTextExtent("AB").cx, 1);
    Ink ink = FindInk(*m_dc);
    EXPECT_LT(ink.right, after.x + 1) << "drawn at the old position, not at the arguments";
    EXPECT_GE(ink.top, 50);
}

TEST_F(TextContext, OpaqueModeFillsTheCellWithTheBackgroundColour) {
    Use("Arial", 20);
    m_dc->SetBkMode(kOpaque);
    m_dc->SetBkColor(Rgb(0, 0, 255));
    m_dc->SetTextAlign(kTaTop);
    // Top alignment puts the cell's top-left corner at (50, 50). A 20-pixel cell covers rows 50 to
    // 69, so row 70 stays white.
    m_dc->TextOut(50, 50, "i");
    EXPECT_EQ(PixelAt(*m_dc, 50, 50), 0x0000ffu) << "blue, in the cell's top-left corner";
    EXPECT_EQ(PixelAt(*m_dc, 50, 69), 0x0000ffu);
    EXPECT_EQ(PixelAt(*m_dc, 50, 70), 0xffffffu) << "below the 20-pixel cell";
}

TEST(DeviceContextFigures, PenLinesRectanglesAndFilledPaths) {
    auto dc = DeviceContext::CreateForImage(200, 200, 96, 96);
    Handle pen = CreatePen(kPenSolid, 1, Rgb(255, 0, 0));
    Handle brush = CreateSolidBrush(Rgb(0, 255, 0));
    Handle oldPen = dc->SelectObject(pen);
    Handle oldBrush = dc->SelectObject(brush);

    dc->MoveTo(10, 10);
    // LineTo leaves the current position at its end point.
    dc->LineTo(100, 10);
    EXPECT_EQ(PixelAt(*dc, 50, 10), 0xff0000u);
    EXPECT_EQ(PixelAt(*dc, 50, 11), 0xffffffu) << "one pixel wide";
    EXPECT_EQ(dc->GetCurrentPosition(), (Point{100, 10}));

    // The pen covers the outermost pixels and the right coordinate is exclusive, so column 59 is
    // the last edge column.
    dc->Rectangle(20, 20, 60, 50);
    EXPECT_EQ(PixelAt(*dc, 20, 30), 0xff0000u) << "pen on the outermost pixels";
    EXPECT_EQ(PixelAt(*dc, 59, 30), 0xff0000u);
    EXPECT_EQ(PixelAt(*dc, 40, 35), 0x00ff00u) << "brush inside";
    EXPECT_EQ(PixelAt(*dc, 60, 30), 0xffffffu) << "right edge excluded";

    // A quarter disc as a path: up, counter-clockwise arc, back.
    dc->MoveTo(150, 150);
    dc->BeginPath();
    dc->LineTo(150, 110);
    // The arc starts at 90 degrees, the top point (150, 110) where the line ended. It sweeps 90
    // degrees counter-clockwise to the left point (110, 150).
    dc->AngleArc(150, 150, 40, 90, 90);
    // The line back to the centre closes the quarter disc.
    dc->LineTo(150, 150);
    dc->EndPath();
    dc->FillPath();
    EXPECT_EQ(PixelAt(*dc, 135, 135), 0x00ff00u) << "upper left quarter filled";
    EXPECT_EQ(PixelAt(*dc, 165, 135), 0xffffffu) << "upper right quarter empty";
    EXPECT_EQ(PixelAt(*dc, 140, 165), 0xffffffu) << "lower quarters empty";
    EXPECT_EQ(dc->GetCurrentPosition(), (Point{150, 150}));

    // The old objects are selected back first, so that DeleteObject succeeds on the pen and brush.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(DeviceContextDocument, DrawsAtPrinterResolutionIntoAPdf) {
    auto folder = testpdf::ScratchFolder("gdi-document");
    auto file = folder / "printer.pdf";
    {
        // 600 by 300 pixels per inch on an 8.5 by 11 inch page gives 5100 by 3300 pixels.
        auto dc = DeviceContext::CreateDocument(file, 600, 300, 8.5, 11);
        ASSERT_TRUE(dc);
        EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsX), 600);
        EXPECT_EQ(dc->GetDeviceCaps(kLogPixelsY), 300);
        EXPECT_EQ(dc->GetDeviceCaps(kHorzRes), 5100);
        EXPECT_EQ(dc->GetDeviceCaps(kVertRes), 3300);
        LogFont lf;
        lf.height = 50;  // 12 points at 300 pixels per inch
        lf.faceName = "Arial";
        Handle font = CreateFontIndirect(lf);
        Handle old = dc->SelectObject(font);
        dc->SetTextAlign(kTaBottom);
        dc->SetBkMode(kTransparent);
        dc->TextOut(900, 600, "Printed");  // 1.5 in, 2 in
        EXPECT_TRUE(dc->EndPage());
        dc->TextOut(600, 300, "Second");
        // Each EndPage closes one page, so the file holds two.
        EXPECT_TRUE(dc->EndPage());
        EXPECT_TRUE(dc->EndDoc());
        dc->SelectObject(old);
        DeleteObject(font);
    }
    // Read after the block, so the context has been destroyed before the file is examined.
    EXPECT_EQ(testpdf::PageCount(file), 2);
    auto words = testpdf::Words(file);
    const testpdf::Word* w = testpdf::FindWord(words, "Printed");
    ASSERT_NE(w, nullptr);
    // 900 pixels at 600 per inch is 1.5 inches, which is 108 points.
    EXPECT_NEAR(w->xMin, 108, 1.0);
    EXPECT_NEAR(w->yMax, 144, 1.5) << "the cell stands on 2 inches";
    EXPECT_NEAR(w->yMax - w->yMin, 12, 1.5) << "a 12-point cell, not stretched by the 2:1 pixels";
    // "Printed" advances 3.168 em; a 12-point cell is a 10.74-point em.
    EXPECT_NEAR(w->xMax - w->xMin, 34.0, 1.0) << "not widened by the 2:1 pixels either";
    // The Arial request is drawn with a metric-compatible face, which the PDF lists among its
    // fonts.
    EXPECT_NE(testpdf::Fonts(file).find("LiberationSans"), std::string::npos);
}

TEST(DeviceContextDocument, UnwritablePathGivesNoContext) {
    // A path inside a missing folder gives a null context.
    EXPECT_FALSE(DeviceContext::CreateDocument("/nonexistent-folder/x.pdf", 600, 600, 8.5, 11));
}

}  // namespace
}  // namespace gdi
