/*
 * Checks how a Text line of a report is drawn in three places: on the screen surface after
 * DrawPage, through the PDF writer's aligned-text call when making a PDF, and on a printer's
 * device context when printing. Screen tests load lines, draw page 1, and inspect the inked box,
 * the alignment and the background mode. PDF tests put in a RecordingWriter and set the making-PDF
 * flag before DrawPage, then read the recorded calls. Positions are in inches at 96 screen pixels
 * each, so 1.5 becomes x 144.
 */
#include <gtest/gtest.h>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

using automation::Variant;

// One screen page drawn from the given lines.
std::unique_ptr<TesseraCtrl> Drawn(const std::vector<std::string>& lines) {
    auto control = std::make_unique<TesseraCtrl>();
    LoadLines(*control, lines);
    // Page 1 is drawn onto the control's screen surface, which each test then reads back.
    control->DrawPage(1);
    return control;
}

TEST(TextCommand, StandsOnItsPointWithTheDefaultAlignment) {
    auto control = Drawn({"Font^Arial^0^10", "Text^Total^1.5^2"});
    gdi::DeviceContext& dc = control->Screen().DeviceContext();
    // 8 is the default alignment, bottom-left, and it is kept when a line has no fifth field.
    EXPECT_EQ(dc.GetTextAlign(), 8u);
    EXPECT_EQ(dc.GetBkMode(), gdi::kTransparent);
    InkBox ink = FindInk(control->Screen());
    ASSERT_FALSE(ink.Empty());
    // Screen positions are inches times 96: x 1.5 gives 144 and y 2 gives 192, with one pixel of
    // slack on the left edge.
    EXPECT_GE(ink.left, 144);
    EXPECT_LE(ink.left, 145) << "T starts at x 144";
    // The 13-pixel cell's bottom is row 192; "Total" has no descenders, so its
    // ink ends on the base line, the descent above that.
    EXPECT_LT(ink.bottom, 192);
    EXPECT_GE(ink.bottom, 192 - dc.FontDescent() - 2);
    EXPECT_GE(ink.top, 192 - 13);
}

TEST(TextCommand, PositionsRoundToTheEvenPixel) {
    // 1.5 pixels is written at 2 and 4.5 at 4: the same pictures as exact 2 and 4.
    struct Case {
        const char* tie;
        const char* exact;
    };
    // At 96 pixels per inch, 0.015625 inch is 1.5 pixels and 0.046875 inch is 4.5 pixels, while
    // each exact partner is 2 or 4 pixels.
    for (Case c : {Case{"0.015625", "0.0208333333333333"}, Case{"0.046875", "0.0416666666666667"}}) {
        auto tie = Drawn({"Font^Arial^0^20", std::string("Text^I^") + c.tie + "^1"});
        auto exact = Drawn({"Font^Arial^0^20", std::string("Text^I^") + c.exact + "^1"});
        EXPECT_TRUE(SamePixels(tie->Screen(), exact->Screen())) << c.tie;
    }
    // 0.03125 inch is exactly 3 pixels against 4 for the other, which shows that the comparison
    // can tell a single pixel apart.
    auto three = Drawn({"Font^Arial^0^20", "Text^I^0.03125^1"});
    auto four = Drawn({"Font^Arial^0^20", "Text^I^0.0416666666666667^1"});
    EXPECT_FALSE(SamePixels(three->Screen(), four->Screen())) << "one pixel apart is visible";
}

TEST(TextCommand, FiveFieldsAlignSixFieldsDoNot) {
    // A fifth field sets the alignment; 6 puts the text's horizontal centre on x 96 and the cell's
    // top on y 96.
    auto centred = Drawn({"Font^Arial^0^20", "Text^Total^1^1^6"});
    InkBox ink = FindInk(centred->Screen());
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 96, 1.5) << "centred on x";
    EXPECT_GE(ink.top, 96) << "top of the cell on y";
    EXPECT_LE(ink.top, 100);
    EXPECT_EQ(centred->Screen().DeviceContext().GetTextAlign(), 6u);

    // With a sixth field the fifth is ignored, so the line draws and aligns as if both were
    // absent.
    auto six = Drawn({"Font^Arial^0^20", "Text^Total^1^1^6^x"});
    auto plain = Drawn({"Font^Arial^0^20", "Text^Total^1^1"});
    EXPECT_TRUE(SamePixels(six->Screen(), plain->Screen()));
    EXPECT_EQ(six->Screen().DeviceContext().GetTextAlign(), 8u);
}

TEST(TextCommand, EmptyTextStillSetsModeAndAlignment) {
    // With no text nothing is inked, yet alignment 24 and the transparent mode are still applied
    // to the device context.
    auto control = Drawn({"Text^^1^1^24"});
    EXPECT_TRUE(FindInk(control->Screen()).Empty());
    EXPECT_EQ(control->Screen().DeviceContext().GetTextAlign(), 24u);
    EXPECT_EQ(control->Screen().DeviceContext().GetBkMode(), gdi::kTransparent);
}

TEST(TextCommand, EscapementWritesUpwards) {
    // The Font line's fifth field of 90 turns the writing upwards; the point is x 288, y 384,
    // which is 3 and 4 inches.
    auto control = Drawn({"Font^Arial^1^10^90", "Text^UPWARDS^3^4"});
    InkBox ink = FindInk(control->Screen());
    EXPECT_GT(ink.Height(), 3 * ink.Width());
    EXPECT_LE(ink.bottom, 384);
    EXPECT_LT(ink.right, 288) << "the cell's bottom edge runs up along x 288";
}

TEST(TextCommand, BadFieldsFailBeforeAnythingIsSent) {
    struct Case {
        const char* line;
        int error;
    };
    // Each case must fail in DrawPage while making a PDF and leave the recording writer with no
    // calls, so all fields are checked before anything is sent. Unparseable or empty numbers give
    // 13, a missing field gives 9, and an alignment outside the int16 range -32768 to 32767 gives
    // 6.
    for (Case c : {Case{"Text^a^x^1", 13}, Case{"Text^a^1^", 13}, Case{"Text^a^1", 9}, Case{"Text^a^1^1^abc", 13},
                   Case{"Text^a^1^1^40000", 6}, Case{"Text^a^1^1^-32769", 6}}) {
        TesseraCtrl control;
        auto writer = std::make_shared<RecordingWriter>();
        Access::Pdf(control) = writer;
        Access::IsMakingPDF(control) = 1;
        LoadLines(control, {c.line});
        EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), c.error) << c.line;
        EXPECT_TRUE(writer->calls.empty()) << c.line;
    }
}

TEST(TextCommand, APositionBeyondThirtyTwoBitsOverflowsAtTheWrite) {
    TesseraCtrl control;
    // y 30000000 inches is 2,880,000,000 pixels, beyond the 2,147,483,647 a 32-bit int holds; the
    // failure comes at the write, after the alignment has been set.
    LoadLines(control, {"Text^a^1^30000000^24"});
    EXPECT_EQ(ErrorOf([&] { control.DrawPage(1); }), 6);
    EXPECT_EQ(control.Screen().DeviceContext().GetTextAlign(), 24u) << "alignment already set";
}

TEST(TextCommand, HugeFontsAndFarPositionsLeaveTheScreenWorking) {
    // A 32767-point font and a position far off the page must neither exhaust
    // memory nor spoil the surface for the lines after them.
    auto control = Drawn({"Font^Arial^0^32767", "Text^W^0^8", "Text^far^2000000^2000000", "Font^Arial^0^10",
                          "Text^Total^1.5^2"});
    InkBox ink = FindInk(control->Screen(), 100, 150, 300, 200);
    EXPECT_FALSE(ink.Empty()) << "the last text is drawn";
    // A 500-pixel letter, drawn as an outline, still lands where it should.
    auto big = Drawn({"Font^Arial^0^360", "Text^I^1^7"});
    InkBox letter = FindInk(big->Screen());
    ASSERT_FALSE(letter.Empty());
    // 360 points at 96 pixels per inch is a 480-pixel cell; the letter's point is x 96, y 672,
    // which is 1 and 7 inches.
    EXPECT_GE(letter.left, 96);
    EXPECT_LT(letter.bottom, 672);
    EXPECT_NEAR(letter.Height(), 296, 2) << "cap height 0.688 em of a 480-pixel cell";
}

TEST(TextCommand, TheWriterGetsInchesAndTheAlignment) {
    TesseraCtrl control;
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(control) = writer;
    Access::IsMakingPDF(control) = 1;
    // The three lines give an explicit alignment, the default, and a sixth field that cancels its
    // fifth.
    LoadLines(control, {"Text^Total^1.5^2^6", "Text^Plain^1^1", "Text^Six^1^1^24^x"});
    control.DrawPage(1);
    ASSERT_EQ(writer->calls.size(), 3u);
    const auto& call = writer->calls[0];
    EXPECT_EQ(call.id, kvrpdf::KVRPDF::kWriteAlignedText);
    ASSERT_EQ(call.args.size(), 4u);
    EXPECT_EQ(call.args[0], Variant("Total"));
    EXPECT_EQ(call.args[1], Variant(1.5));
    EXPECT_EQ(call.args[2], Variant(2.0));
    // Coordinates reach the writer as unconverted inches in doubles, and the alignment as an
    // int16.
    EXPECT_EQ(call.args[3], Variant(int16_t{6}));
    EXPECT_EQ(writer->calls[1].args[3], Variant(int16_t{8})) << "the default, bottom-left";
    EXPECT_EQ(writer->calls[2].args[3], Variant(int16_t{8})) << "a sixth field leaves the default";
    EXPECT_TRUE(FindInk(control.Screen()).Empty()) << "nothing on the screen while making a PDF";
}

TEST(TextCommand, EscapesAreResolvedBeforeAnyTarget) {
    TesseraCtrl control;
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(control) = writer;
    Access::IsMakingPDF(control) = 1;
    // The %37 escape must reach the writer already turned into a single %.
    LoadLines(control, {"Text^50%37 off^1^1"});
    control.DrawPage(1);
    ASSERT_EQ(writer->calls.size(), 1u);
    EXPECT_EQ(writer->calls[0].args[0], Variant("50% off"));
}

TEST(TextCommand, PrinterDrawsInPrinterPixels) {
    auto folder = testpdf::ScratchFolder("text-printer");
    auto file = folder / "printed.pdf";
    {
        TesseraCtrl control;
        // The printer is a document device context writing a PDF file at 600 pixels per inch on an
        // 8.5 by 11 inch page; the control's resolution fields are set to the same 600.
        Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(file, 600, 600, 8.5, 11);
        Access::IsPrinting(control) = 1;
        Access::XResolution(control) = 600;
        Access::YResolution(control) = 600;
        LoadLines(control, {"Font^Arial^0^10", "Text^Total^1.5^2", "Text^Centre^4^3^6"});
        control.DrawPage(1);
        EXPECT_TRUE(FindInk(control.Screen()).Empty()) << "the screen stays as it was";
        gdi::DeviceContext& printer = *Access::PrinterDC(control);
        EXPECT_EQ(printer.GetCurrentFontDescription().height, 79) << "9.5 points at 600 pixels per inch";
        EXPECT_TRUE(printer.EndDoc());
    }
    // The scope above has ended, so the control and its printer context are gone before the file
    // is read. Poppler gives points, 72 to the inch, measured from the top: Total's left at 1.5
    // inches is 108 and its bottom at 2 inches is 144; Centre is centred on 4 inches, which is
    // 288, with its top at 3 inches, which is 216.
    auto words = testpdf::Words(file);
    const testpdf::Word* total = testpdf::FindWord(words, "Total");
    ASSERT_NE(total, nullptr);
    EXPECT_NEAR(total->xMin, 108, 0.5);
    EXPECT_NEAR(total->yMax, 144, 1.0);
    const testpdf::Word* centre = testpdf::FindWord(words, "Centre");
    ASSERT_NE(centre, nullptr);
    EXPECT_NEAR((centre->xMin + centre->xMax) / 2, 288, 1.0);
    EXPECT_NEAR(centre->yMin, 216, 1.0);
}

}  // namespace
}  // namespace tessera
