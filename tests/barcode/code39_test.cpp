/*
 * Tests Code 39 drawing from the bottom up. It checks the character-to-pattern table, the pixel
 * widths chosen for each resolution, and the exact bar and space runs DrawCode39 paints on an
 * image context. It also checks how DrawCode39 treats the context's selected objects and
 * characters outside the table, then runs whole BarCode report lines on the screen, in a printed
 * PDF and through a ZXing scanner. Runs turns one pixel row into colour runs so that each run can
 * be matched against the pattern of its character. The screen tests go through BarCodeOnScreen,
 * which puts a 10-point Arial font line before the barcode line and returns the 96-per-inch
 * picture.
 */
#include <gtest/gtest.h>

#include <set>

#include "pagecontrol/barcode/barcode39.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/barcode/report_targets.h"

namespace tessera {
namespace {

using barcodetest::Region;
using barcodetest::Target;
using mBarcode39::Code39Pattern;
using mBarcode39::DrawCode39;

constexpr gdi::ColorRef kWhite = 0xffffff;
constexpr gdi::ColorRef kBlack = 0x000000;
constexpr gdi::ColorRef kRed = 0x0000ff;

// The 44 characters of the table are ten digits, 26 letters, seven symbols and the asterisk used
// for start and stop; the test expects every other character to give "error".
const std::string kTableCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";

TEST(Code39Pattern, FortyFourPatternsOfTheStandard) {
    std::set<std::string> seen;
    for (char c : kTableCharacters) {
        const std::string p = Code39Pattern(static_cast<unsigned char>(c));
        ASSERT_EQ(p.size(), 10u) << c;
        EXPECT_EQ(p.back(), 'I') << c;
        EXPECT_EQ(std::count(p.begin(), p.end(), 'L'), 3) << c << " has three wide elements";
        EXPECT_EQ(p.find_first_not_of("SL"), 9u) << c;
        seen.insert(p);
    }
    EXPECT_EQ(seen.size(), 44u) << "every pattern differs";
    EXPECT_EQ(Code39Pattern('0'), "SSSLLSLSSI");
    EXPECT_EQ(Code39Pattern('A'), "LSSSSLSSLI");
    EXPECT_EQ(Code39Pattern('*'), "SLSSLSLSSI");
    // Lower-case a to z take the pattern of their upper-case letter.
    for (char c = 'a'; c <= 'z'; ++c) EXPECT_EQ(Code39Pattern(c), Code39Pattern(c - 'a' + 'A')) << c;
    // U+017F has S as its Unicode upper case, so this case shows that folding covers only a to z.
    // NUL and accented letters also give "error".
    for (char32_t c : {U'#', U'@', U'^', U'_', U'\0', U'\u00e9', U'\u00c9', U'\u017f'}) {
        EXPECT_EQ(Code39Pattern(c), "error") << static_cast<uint32_t>(c);
    }
}

// Runs of one colour along a row, from x0 until the background has lasted `quiet` pixels.
std::vector<std::pair<gdi::ColorRef, int>> Runs(const gdi::DeviceContext& dc, int x0, int y, int quiet = 60) {
    std::vector<std::pair<gdi::ColorRef, int>> runs;
    int whiteSoFar = 0;
    for (int x = x0; x < dc.Width() && whiteSoFar < quiet; ++x) {
        const gdi::ColorRef c = dc.GetPixel(x, y);
        // Only consecutive white pixels count, and any other colour resets the count, so spaces
        // inside the symbol do not end the scan. The widest space tested is 34 pixels at 1200,
        // well below the default 60.
        whiteSoFar = c == kWhite ? whiteSoFar + 1 : 0;
        if (!runs.empty() && runs.back().first == c) {
            ++runs.back().second;
        } else {
            runs.push_back({c, 1});
        }
    }
    // The trailing background run is dropped, so the list ends on the last bar; for a symbol, the
    // stop character's final gap merges into that background and goes with it.
    if (!runs.empty() && runs.back().first == kWhite) runs.pop_back();
    return runs;
}

// These are the expected narrow and wide element widths in pixels for one resolution; in every
// case below, wide is at least twice narrow.
struct WidthCase {
    int16_t resolution;
    int narrow, wide;
};

class Code39Widths : public ::testing::TestWithParam<WidthCase> {};

// Every element of a kind has one whole-pixel width, so the symbol scans the
// same anywhere on the page; where a point is half a pixel, rounding from the
// current pixel would alternate.
TEST_P(Code39Widths, EachKindHasOneWidth) {
    const WidthCase w = GetParam();
    const auto widths = mBarcode39::Code39ElementWidths(w.resolution);
    EXPECT_EQ(widths.narrow, w.narrow);
    EXPECT_EQ(widths.wide, w.wide);
    // The gap between characters is expected to be as wide as a narrow element.
    EXPECT_EQ(widths.gap, w.narrow);

    // Each character has three wide elements and seven narrow ones (six narrow elements plus the
    // gap): at 96 that is 3*3 + 7*1 = 16 pixels.
    const int charWidth = 3 * w.wide + 7 * w.narrow;
    auto dc = gdi::DeviceContext::CreateForImage(charWidth * 12 + 200, 120, w.resolution, w.resolution);
    for (int32_t left : {20, 21}) {  // odd and even starting pixels alike
        // The image is shrunk and regrown before each pass because the run check needs only this
        // pass's bars, and the pass at 20 sits one pixel off the pass at 21.
        dc->ResizeImage(1, 1);
        dc->ResizeImage(charWidth * 12 + 200, 120);
        int32_t x = left;
        // DrawCode39 moves x by reference past what it drew; it returns 0 here because every
        // character is in the table.
        EXPECT_EQ(DrawCode39(*dc, "A1-Z.$9", x, 10, 100, w.resolution, false), 0);
        EXPECT_EQ(x, left + 9 * charWidth) << "nine characters with start and stop";
        const std::string encoded = "*A1-Z.$9*";
        const auto runs = Runs(*dc, left, 40);
        // Nine characters of ten elements make 90 runs; the stop character's gap joins the
        // trailing background, which leaves 89.
        ASSERT_EQ(runs.size(), encoded.size() * 10 - 1) << "the last gap is background";
        size_t i = 0;
        for (char c : encoded) {
            const std::string pattern = Code39Pattern(static_cast<unsigned char>(c));
            for (size_t k = 0; k < 10 && i < runs.size(); ++k, ++i) {
                EXPECT_EQ(runs[i].first, k % 2 == 0 ? kBlack : kWhite) << c << k;
                EXPECT_EQ(runs[i].second, pattern[k] == 'L' ? w.wide : w.narrow) << "character " << c << " element " << k;
            }
        }
    }
}

// 108 puts 1.5 pixels in a point and 36 puts half a pixel in a point, which tests the rounding;
// the narrow width never drops below one pixel.
INSTANTIATE_TEST_SUITE_P(Resolutions, Code39Widths,
                         ::testing::Values(WidthCase{96, 1, 3}, WidthCase{600, 8, 17}, WidthCase{72, 1, 2},
                                           WidthCase{108, 2, 4}, WidthCase{120, 2, 4}, WidthCase{36, 1, 2},
                                           WidthCase{300, 4, 8}, WidthCase{1200, 17, 34}));

TEST(DrawCode39, ReadableAtLowAndOddResolutions) {
    for (int16_t r : {72, 96, 108, 120, 150}) {
        auto dc = gdi::DeviceContext::CreateForImage(1200, 200, r, r);
        int32_t x = 60;
        // Drawing starts 60 pixels in, so the reader has background before the start character.
        DrawCode39(*dc, "SHIP-2024", x, 20, 150, r, false);
        const auto read = barcodetest::Read(*dc, 0, 0, 1200, 200, ZXing::BarcodeFormat::Code39);
        ASSERT_EQ(read.size(), 1u) << r << " pixels per inch";
        EXPECT_EQ(read[0].text, "SHIP-2024") << r;
    }
}

TEST(DrawCode39, PutsBackPenBrushAndAlignmentAndLeavesNoObjects) {
    auto dc = gdi::DeviceContext::CreateForImage(400, 200, 96, 96);
    const gdi::Handle pen = gdi::CreatePen(gdi::kPenSolid, 3, gdi::Rgb(0, 128, 0));
    const gdi::Handle brush = gdi::CreateSolidBrush(gdi::Rgb(0, 0, 128));
    const gdi::Handle stockPen = dc->SelectObject(pen);
    const gdi::Handle stockBrush = dc->SelectObject(brush);
    dc->SetTextAlign(gdi::kTaBaseline | gdi::kTaRight);
    // The count is taken after this test's pen and brush exist, so only objects that DrawCode39
    // leaves behind can change it.
    const size_t before = gdi::LiveObjectCount();
    int32_t x = 10;
    // '#' is outside the table; the return value is the number of such characters, and drawing
    // still goes on.
    EXPECT_EQ(DrawCode39(*dc, "A#B", x, 10, 100, 96, true), 1) << "one character outside the table";
    EXPECT_EQ(gdi::LiveObjectCount(), before);
    EXPECT_EQ(dc->GetCurrentObject(gdi::ObjectKind::Pen), pen);
    EXPECT_EQ(dc->GetCurrentObject(gdi::ObjectKind::Brush), brush);
    EXPECT_EQ(dc->GetTextAlign(), gdi::kTaBaseline | gdi::kTaRight);
    // The context's original pen and brush go back in before the two created here are deleted.
    dc->SelectObject(stockPen);
    dc->SelectObject(stockBrush);
    gdi::DeleteObject(pen);
    gdi::DeleteObject(brush);
    int32_t y = 10;
    // The text is UTF-8: each é is two bytes but counts as one character, so the result is 2 and
    // only t is in the table.
    EXPECT_EQ(DrawCode39(*dc, "\xc3\xa9t\xc3\xa9", y, 10, 100, 96, false), 2) << "each accented letter counts once";
}

// A BarCode line drawn on the screen at 96 pixels per inch, in 10-point Arial:
// the font is 13 pixels, so a one-inch symbol has bars 96 - 13 - 3 = 80 tall.
class BarCodeOnScreen : public ::testing::Test {
protected:
    // Puts a 10-point Arial line before the given line, draws page 1 and returns the screen
    // picture.
    const forms::PictureBox& Draw(const std::string& line) {
        LoadLines(m_control, {"Font^Arial^0^10", line});
        m_control.DrawPage(1);
        return m_control.Screen();
    }
    TesseraCtrl m_control;
};

TEST_F(BarCodeOnScreen, CaptionCentredThreePixelsBelowTheBars) {
    const forms::PictureBox& s = Draw("BarCode^AB^1^1^anything^1");
    // Four characters of 16 pixels from x 96; bars in rows 96 to 175.
    const InkBox bars = FindInk(s, 0, 0, -1, 175);
    // The two 1s place the symbol one inch from the left and top edges, which is 96 pixels each at
    // 96 per inch.
    EXPECT_EQ(bars.left, 96);
    EXPECT_EQ(bars.right, 96 + 64 - 2) << "the stop character's gap is white";
    EXPECT_EQ(bars.top, 96);
    // The start asterisk's pattern gives a 1-pixel bar at 96 and a 3-pixel space, so column 100 is
    // its second bar; row 175 is 96 + 80 - 1, the last bar row.
    EXPECT_EQ(s.GetPixel(100, 175), kBlack);
    EXPECT_TRUE(FindInk(s, 0, 176, -1, 178).Empty()) << "three pixels between bars and caption";
    // The caption search begins at row 179, which is 175 + 1 + 3 blank rows.
    const InkBox caption = FindInk(s, 0, 179, -1, 200);
    ASSERT_FALSE(caption.Empty());
    // 192 is 96 + 96, the bottom of the one-inch height.
    EXPECT_LE(caption.bottom, 192) << "the caption ends at the bottom of the height";
    // The symbol runs from 96 for 64 pixels, so its centre is 96 + 32 = 128.
    EXPECT_NEAR((caption.left + caption.right) / 2.0, 128, 1.5) << "centred under the symbol";
}

TEST_F(BarCodeOnScreen, EmptyDataIsStartAndStopOnly) {
    const forms::PictureBox& s = Draw("BarCode^^1^1^^1");
    const InkBox ink = FindInk(s);
    EXPECT_EQ(ink.left, 96);
    // Two asterisks of 16 pixels give 32; the stop character's last pixel is its white gap, hence
    // -2.
    EXPECT_EQ(ink.right, 96 + 32 - 2);
    EXPECT_EQ(ink.bottom, 175) << "no caption";
}

TEST_F(BarCodeOnScreen, CharacterOutsideTheTableLeavesARedSquareUnderTheNextCharacter) {
    const forms::PictureBox& s = Draw("BarCode^A#B^1^1^x^1");
    // *, A at 96 and 112; the square (80 x 80) from 128, where B then starts; * at 144.
    EXPECT_EQ(s.GetPixel(128, 100), kBlack) << "B's first bar is drawn over the square";
    EXPECT_EQ(s.GetPixel(129, 100), kWhite);
    EXPECT_EQ(s.GetPixel(170, 100), kRed) << "the square beyond the stop character";
    // The square spans 128 to 128 + 80 - 1 = 207 across and ends at row 175, the last row of the
    // bars.
    EXPECT_EQ(s.GetPixel(207, 175), kRed);
    EXPECT_EQ(s.GetPixel(208, 175), kWhite);
    EXPECT_EQ(s.GetPixel(170, 176), kWhite);
    const auto read = barcodetest::Read(s, 40, 60, 300, 160, ZXing::BarcodeFormat::Code39);
    // The scan may fail on the square, but if it reads anything it must be A followed by B.
    EXPECT_TRUE(read.empty() || read[0].text == "AB") << "the rest is still a symbol";
}

TEST_F(BarCodeOnScreen, AsteriskInsideTheDataTakesTheStartPattern) {
    const forms::PictureBox& s = Draw("BarCode^A*B^1^1^x^1");
    for (int i = 0; i < 16; ++i) {
        // The start asterisk at 96 to 111 must match the data asterisk, the third character, at
        // 128 to 143, column by column.
        EXPECT_EQ(s.GetPixel(96 + i, 120), s.GetPixel(96 + 32 + i, 120)) << i;
    }
    // *A*B* makes five characters of 16 pixels.
    EXPECT_EQ(FindInk(s, 0, 0, -1, 175).right, 96 + 5 * 16 - 2) << "five characters";
}

struct BadLine {
    const char* line;
    int error;
};

TEST(BarCodeCommand, BadLinesFailBeforeDrawing) {
    // The lines are one field short, non-numeric in field three, non-numeric in the height, and
    // 1e9 inches in field four (1e9 * 96 pixels is beyond any 32-bit value).
    for (BadLine b : {BadLine{"BarCode^A^1^1^x", 9}, BadLine{"BarCode^A^one^1^x^1", 13},
                      BadLine{"BarCode^A^1^1^x^tall", 13}, BadLine{"BarCode^A^1^1e9^x^1", 6}}) {
        TesseraCtrl control;
        LoadLines(control, {b.line});
        // An empty screen after the error shows that each line was rejected before any ink.
        EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), b.error) << b.line;
        EXPECT_TRUE(FindInk(control.Screen()).Empty()) << b.line;
    }
}

struct DecodeCase {
    Target target;
    const char* data;
    const char* read;
};

// Names each parameterised case in test output by target and data.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << barcodetest::NameOf(c.target) << " " << c.data; }

class Code39Decodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Code39Decodes, BackToItsData) {
    const DecodeCase c = GetParam();
    // The symbol, 0.8 inch tall and one inch down, lies inside the region's band from 0.7 to 2.1
    // inches; the region also leaves 0.4 inch before its left edge.
    const auto picture = barcodetest::Draw(
        c.target, {"Font^Arial^0^10", std::string("BarCode^") + c.data + "^0.5^1^x^0.8"}, Region{0.1, 0.7, 8.3, 1.4});
    const auto read = picture.Read(ZXing::BarcodeFormat::Code39);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, c.read);
}

std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    for (Target t : {Target::Screen, Target::Printer, Target::Pdf}) {
        cases.push_back({t, "HELLO-123", "HELLO-123"});
        // Lower-case data is drawn with upper-case patterns, so the scan reads it back in upper
        // case.
        cases.push_back({t, "code 39 $/+%.", "CODE 39 $/+%."});
        cases.push_back({t, "0123456789", "0123456789"});
        cases.push_back({t, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Targets, Code39Decodes, ::testing::ValuesIn(DecodeCases()));

TEST(BarCodeCommand, PrinterDrawsSixHundredthsElementsAndTheCaption) {
    const auto file = barcodetest::ScratchFile("printed.pdf");
    {
        TesseraCtrl control;
        // Page control printing is pointed at a 600-per-inch PDF document context; the screen is
        // then expected to stay blank.
        Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(file, 600, 600, 8.5, 11);
        Access::IsPrinting(control) = 1;
        Access::XResolution(control) = 600;
        Access::YResolution(control) = 600;
        LoadLines(control, {"Font^Arial^0^10", "BarCode^TESSERA^1^1^x^1"});
        control.DrawPage(1);
        EXPECT_TRUE(FindInk(control.Screen()).Empty());
        Access::PrinterDC(control)->EndDoc();
    }
    // Nine characters of 107 pixels from x 600.
    testpdf::Raster r = testpdf::Rasterize(file, 600, 500, 700, 1200, 1);
    ASSERT_EQ(r.width, 1200);
    int first = -1, last = -1;
    for (int x = 0; x < r.width; ++x) {
        if (!r.Dark(x, 0)) continue;
        if (first < 0) first = x;
        last = x;
    }
    // The symbol is one image that the reader places; its edges land within
    // one device pixel of the element grid.
    EXPECT_NEAR(first, 100, 1);
    // 9 * 107 = 963 pixels; the stop character's last 8 pixels are its white gap, and the last
    // inked pixel is one before that.
    EXPECT_NEAR(last, 100 + 9 * 107 - 8 - 1, 1);
    const auto words = testpdf::Words(file);
    const testpdf::Word* caption = testpdf::FindWord(words, "TESSERA");
    ASSERT_NE(caption, nullptr);
    // The caption centre in pixels, 600 + 963 / 2 = 1081.5, becomes 1081.5 * 72 / 600, about 129.8
    // in the word positions' 72-per-inch units.
    EXPECT_NEAR((caption->xMin + caption->xMax) / 2, (600 + 9 * 107 / 2.0) * 72 / 600, 1.0);
}

}  // namespace
}  // namespace tessera
