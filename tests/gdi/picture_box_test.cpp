/*
 * Tests the PictureBox control, a Letter-size drawing surface. Its size in pixels follows its
 * resolution and its size in twips, and it offers line, box, arc and disc drawing as well as
 * direct access to its device context. Pixels are taken only at the first drawing and are dropped
 * on a new size or resolution. A cleared picture reads as its background colour even without
 * pixels, and LiveImageBytes tracks the image memory held. ScreenLimit checks that a screen larger
 * than the maxScreenPixels setting fails with automation error 7 before any pixel is taken.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/forms/picture_box.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/settings/settings.h"
#include "tests/pdfwriter/poppler.h"

namespace forms {
namespace {

constexpr gdi::ColorRef kWhite = 0xffffff;
// ColorRef keeps red in the low byte and blue in the high byte.
constexpr gdi::ColorRef kRed = 0x0000ff;
constexpr gdi::ColorRef kBlue = 0xff0000;

TEST(PictureBox, IsALetterPageAtTheScreenResolution) {
    PictureBox picture;
    EXPECT_EQ(picture.Dpi(), settings::Current().screenDpi);
    // 8.5 by 11 inches at 96 pixels per inch is 816 by 1056.
    EXPECT_EQ(picture.WidthPixels(), 816);
    EXPECT_EQ(picture.HeightPixels(), 1056);
    EXPECT_EQ(picture.DeviceContext().GetDeviceCaps(gdi::kLogPixelsY), 96);
    EXPECT_EQ(picture.GetPixel(400, 500), kWhite);
    PictureBox fine(120);
    // 8.5 inches at 120 per inch is 1020 pixels.
    EXPECT_EQ(fine.WidthPixels(), 1020);
    // 1440 twips is one inch: 120 by 60 pixels at 120 per inch.
    fine.SetSizeTwips(1440, 720);
    EXPECT_EQ(fine.WidthPixels(), 120);
    EXPECT_EQ(fine.HeightPixels(), 60);
}

// A screen moved to another display: the same inches at the new pixels per
// inch, and nothing drawn at the old resolution is left.
TEST(PictureBox, ANewResolutionKeepsTheSizeInInchesAndStartsWhite) {
    PictureBox picture(96);
    picture.FillBox(0, 0, 815, 1055, kRed);
    picture.SetDpi(192);
    EXPECT_EQ(picture.Dpi(), 192);
    EXPECT_EQ(picture.DeviceContext().GetDeviceCaps(gdi::kLogPixelsX), 192);
    EXPECT_EQ(picture.DeviceContext().GetDeviceCaps(gdi::kLogPixelsY), 192);
    // Doubling the resolution doubles the pixel size, and the red fill is gone.
    EXPECT_EQ(picture.WidthPixels(), 1632);
    EXPECT_EQ(picture.HeightPixels(), 2112);
    EXPECT_EQ(picture.GetPixel(100, 100), kWhite);
    picture.SetSizeTwips(1440, 720);
    // One inch by half an inch at 144 per inch.
    picture.SetDpi(144);
    EXPECT_EQ(picture.WidthPixels(), 144);
    EXPECT_EQ(picture.HeightPixels(), 72);
    picture.SetDpi(0);  // no resolution at all: unchanged
    EXPECT_EQ(picture.Dpi(), 144);
}

TEST(PictureBox, ForeColourIsTheTextColourOfItsDeviceContext) {
    PictureBox picture;
    picture.SetForeColor(kRed);
    EXPECT_EQ(picture.DeviceContext().GetTextColor(), kRed);
}

TEST(PictureBox, LinesAndBoxesCoverBothEndPixels) {
    PictureBox picture;
    picture.DrawLine(10, 20, 30, 20, kRed);
    EXPECT_EQ(picture.GetPixel(10, 20), kRed);
    EXPECT_EQ(picture.GetPixel(30, 20), kRed);
    // Both end pixels are drawn, and nothing past x = 30.
    EXPECT_EQ(picture.GetPixel(31, 20), kWhite);
    EXPECT_EQ(picture.GetPixel(20, 21), kWhite) << "width 1";

    picture.SetLineWidth(4);
    picture.DrawLine(10, 50, 60, 50, kBlue);
    int rows = 0;
    for (int y = 40; y < 60; ++y) rows += picture.GetPixel(35, y) == kBlue;
    // A width of 4 covers exactly four rows.
    EXPECT_EQ(rows, 4);
    picture.SetLineWidth(0);
    // Widths below 1 are stored as 1.
    EXPECT_EQ(picture.LineWidth(), 1);

    picture.FillBox(107, 95, 100, 92, kRed);  // corners in either order
    for (int x = 99; x <= 108; ++x) {
        for (int y = 91; y <= 96; ++y) {
            // Both corners are included: columns 100 to 107 and rows 92 to 95.
            bool inside = x >= 100 && x <= 107 && y >= 92 && y <= 95;
            EXPECT_EQ(picture.GetPixel(x, y), inside ? kRed : kWhite) << x << "," << y;
        }
    }
}

TEST(PictureBox, ArcsRunCounterClockwiseAndDiscsFillWithTheFillColour) {
    PictureBox picture;
    // Upper-left quarter only.
    picture.DrawArc(200, 200, 50, kRed, 3.14159265f / 2, 3.14159265f);
    EXPECT_EQ(picture.GetPixel(200, 150), kRed) << "top point";
    EXPECT_EQ(picture.GetPixel(150, 200), kRed) << "left point";
    bool between = false;  // near 135 degrees
    // At 135 degrees the arc passes about (164.6, 164.6), so a five-pixel window around that point
    // must hold red.
    for (int x = 163; x <= 167; ++x) {
        for (int y = 163; y <= 167; ++y) between = between || picture.GetPixel(x, y) == kRed;
    }
    EXPECT_TRUE(between);
    EXPECT_EQ(picture.GetPixel(235, 165), kWhite) << "not the upper-right quarter";
    EXPECT_EQ(picture.GetPixel(200, 200), kWhite) << "never filled";

    picture.SetFillColor(kBlue);
    picture.DrawDisc(400, 400, 20, kRed);
    EXPECT_EQ(picture.GetPixel(400, 400), kWhite) << "transparent fill style by default";
    picture.SetFillStyle(PictureBox::FillStyle::Solid);
    picture.DrawDisc(400, 400, 20, kRed);
    EXPECT_EQ(picture.GetPixel(400, 400), kBlue);
    // 20 pixels above the centre is the outline's top point.
    EXPECT_EQ(picture.GetPixel(400, 380), kRed) << "outline";
}

TEST(PictureBox, ClearRefreshAndPng) {
    PictureBox picture;
    int refreshed = 0;
    // Refresh calls the handler with the picture itself.
    picture.SetRefreshHandler([&](const PictureBox& p) {
        ++refreshed;
        EXPECT_EQ(&p, &picture);
    });
    picture.FillBox(0, 0, 10, 10, kRed);
    picture.Refresh();
    EXPECT_EQ(refreshed, 1);
    picture.Clear();
    EXPECT_EQ(picture.GetPixel(5, 5), kWhite);

    auto folder = testpdf::ScratchFolder("picture-box");
    picture.FillBox(0, 0, 10, 10, kRed);
    ASSERT_TRUE(picture.WritePng(folder / "page.png"));
    std::string info = testpdf::Run("file " + testpdf::Quote(folder / "page.png"));
    // The PNG is written at the full page size, and the file tool reports its dimensions.
    EXPECT_NE(info.find("816 x 1056"), std::string::npos) << info;
}

// Pixel bytes of a picture of w by h pixels (RGB24 rows of 4 bytes a pixel).
size_t PixelBytes(int w, int h) { return static_cast<size_t>(w) * 4 * static_cast<size_t>(h); }

TEST(PictureBox, SettingUpAndReadingTakesNoPixels) {
    const size_t before = gdi::DeviceContext::LiveImageBytes();
    // 8.5 by 11 inches at 2400 per inch is 20400 by 26400 pixels.
    PictureBox picture(2400);  // a full page here would be over 2 GB
    picture.SetBackColor(kBlue);
    picture.Clear();
    picture.SetSizeTwips(12240, 15840);
    picture.SetForeColor(kRed);
    picture.Refresh();
    gdi::LogFont lf;
    lf.height = 300;
    lf.faceName = "Arial";
    gdi::Handle font = gdi::CreateFontIndirect(lf);
    gdi::Handle old = picture.DeviceContext().SelectObject(font);
    // Measuring text needs the font, not the pixels.
    EXPECT_GT(picture.DeviceContext().GetTextExtent("Measured").cx, 0);
    // A pixel near the far corner still reads back, taken from the cleared colour.
    EXPECT_EQ(picture.GetPixel(20000, 26000), kBlue) << "a cleared picture reads as its colour";
    EXPECT_FALSE(picture.HasPixels());
    // None of these calls took any image bytes.
    EXPECT_EQ(gdi::DeviceContext::LiveImageBytes(), before);
    picture.DeviceContext().SelectObject(old);
    gdi::DeleteObject(font);
}

struct DrawCase {
    const char* what;
    std::function<void(PictureBox&)> draw;
};

// Every way a picture gets its pixels.
const std::vector<DrawCase>& Drawings() {
    // Each case is a first drawing that makes a picture take its pixels, including merely starting
    // a path and writing a PNG.
    static const std::vector<DrawCase> cases = {
        {"line", [](PictureBox& p) { p.DrawLine(10, 10, 20, 10, kRed); }},
        {"box", [](PictureBox& p) { p.FillBox(10, 10, 20, 12, kRed); }},
        {"arc", [](PictureBox& p) { p.DrawArc(30, 30, 10, kRed, 0, 3); }},
        {"disc", [](PictureBox& p) { p.DrawDisc(30, 30, 10, kRed); }},
        {"text", [](PictureBox& p) { p.DeviceContext().TextOut(10, 10, "x"); }},
        {"rectangle", [](PictureBox& p) { p.DeviceContext().Rectangle(10, 10, 20, 20); }},
        {"path", [](PictureBox& p) { p.DeviceContext().BeginPath(); }},
        {"png", [](PictureBox& p) { p.WritePng(testpdf::ScratchFolder("picture-pixels") / "p.png"); }},
    };
    return cases;
}

TEST(PictureBox, DrawingGivesPixelsAtThePicturesOwnSizeKeepingItsColour) {
    for (const DrawCase& c : Drawings()) {
        const size_t before = gdi::DeviceContext::LiveImageBytes();
        {
            PictureBox picture;
            picture.SetSizeTwips(1440, 720);  // 96 by 48 pixels
            picture.SetBackColor(kBlue);
            picture.Clear();
            c.draw(picture);
            EXPECT_TRUE(picture.HasPixels()) << c.what;
            // Exactly one picture's pixels are held: 96 by 48 at four bytes a pixel.
            EXPECT_EQ(gdi::DeviceContext::LiveImageBytes(), before + PixelBytes(96, 48)) << c.what;
            // The new pixels start in the colour the picture was cleared to, not in white.
            EXPECT_EQ(picture.GetPixel(90, 45), kBlue) << c.what << ": the colour it was cleared to";
            // A new size drops the pixels until the next drawing.
            picture.SetSizeTwips(2880, 720);
            EXPECT_FALSE(picture.HasPixels()) << c.what;
            EXPECT_EQ(picture.GetPixel(150, 10), kBlue) << c.what << ": cleared in its background colour";
        }
        EXPECT_EQ(gdi::DeviceContext::LiveImageBytes(), before) << c.what << ": released with the picture";
    }
}

// The screen's pixels are bounded by TESSERA_MAX_SCREEN_PIXELS: a page that
// would hold more fails with 7, naming its size and the setting, before any
// pixel is taken, however it was asked for (drawing, its PNG, a new
// resolution); one at the limit is drawn.
class ScreenLimit : public ::testing::Test {
protected:
    // Reloading undoes the limits the tests set through settings::Mutable.
    void TearDown() override { settings::Reload(); }
    // A Letter page at 10 pixels per inch is 85 x 110 pixels.
    static constexpr int64_t kPagePixels = 85 * 110;

    // The error f fails with; fails the test when it does not.
    template <class F>
    static automation::AutomationError Failure(F&& f) {
        try {
            f();
        } catch (const automation::AutomationError& e) {
            return e;
        }
        // With no error, the failure is recorded and a placeholder error is returned so the test
        // can go on.
        ADD_FAILURE() << "no error";
        return automation::AutomationError(0, "");
    }
};

TEST_F(ScreenLimit, APageOverTheLimitIsRefusedBeforeItsPixels) {
    // 9349 is kPagePixels - 1, the limit set for the picture that must fail.
    const std::string expected =
        "Out of memory: a screen of 85 x 110 pixels (10 pixels per inch) is more than the 9349 pixels of "
        "TESSERA_MAX_SCREEN_PIXELS";
    for (const DrawCase& c : Drawings()) {
        const size_t before = gdi::DeviceContext::LiveImageBytes();
        // The page's full 9350 pixels are allowed, so this picture may draw.
        settings::Mutable().maxScreenPixels = kPagePixels;
        PictureBox atLimit(10);
        c.draw(atLimit);
        EXPECT_TRUE(atLimit.HasPixels()) << c.what << ": a page of exactly the limit is drawn";

        settings::Mutable().maxScreenPixels = kPagePixels - 1;
        // One pixel below the page's size, so every drawing must fail.
        PictureBox over(10);
        over.SetBackColor(kBlue);
        over.Clear();
        const automation::AutomationError e = Failure([&] { c.draw(over); });
        EXPECT_EQ(e.Number(), 7) << c.what;
        EXPECT_EQ(e.Description(), expected) << c.what;
        EXPECT_FALSE(over.HasPixels()) << c.what;
        // before is read at the start of each iteration, after the previous iteration's pictures
        // are gone, so only atLimit counts here.
        EXPECT_EQ(gdi::DeviceContext::LiveImageBytes(), before + PixelBytes(85, 110))
            << c.what << ": only the page at the limit holds pixels";
        EXPECT_EQ(over.GetPixel(40, 50), kBlue) << c.what << ": the picture stays as it was";
    }
}

// A new resolution too large is refused while the old one stays, drawn as
// it was; the limit reads the setting in force when the resolution changes.
TEST_F(ScreenLimit, ANewResolutionOverTheLimitKeepsTheOldOne) {
    settings::Mutable().maxScreenPixels = kPagePixels;
    PictureBox picture(10);
    picture.FillBox(0, 0, 84, 109, kRed);
    // 8.5 and 11 inches at 11 per inch are 93.5 and 121 pixels, reported as 94 by 121, which is
    // over 9350.
    const automation::AutomationError e = Failure([&] { picture.SetDpi(11); });
    EXPECT_EQ(e.Number(), 7);
    EXPECT_NE(e.Description().find("94 x 121 pixels (11 pixels per inch)"), std::string::npos) << e.Description();
    EXPECT_EQ(picture.Dpi(), 10);
    EXPECT_EQ(picture.DeviceContext().GetDeviceCaps(gdi::kLogPixelsY), 10);
    EXPECT_EQ(picture.WidthPixels(), 85);
    EXPECT_EQ(picture.HeightPixels(), 110);
    EXPECT_EQ(picture.GetPixel(40, 50), kRed);
    // At 9 per inch the page is at most 77 by 99 pixels, which fits under the limit.
    picture.SetDpi(9);
    EXPECT_EQ(picture.Dpi(), 9);
    // Raising the limit to exactly the 11-per-inch page lets the same SetDpi succeed, because the
    // limit is read when the resolution changes.
    settings::Mutable().maxScreenPixels = 94 * 121;
    picture.SetDpi(11);
    picture.FillBox(0, 0, 93, 120, kRed);
    // The far corner of the 94 by 121 page is drawn.
    EXPECT_EQ(picture.GetPixel(93, 120), kRed);
}

}  // namespace
}  // namespace forms
