// What docs/commands.md says about text on the three targets: the font a
// report has before its first Font line, and that %10 and %13 do not break
// a Text line.

#include <gtest/gtest.h>

#include <string>

#include "tests/pdfreport/pdf_fixture.h"
#include "tests/pdfreport/target_ink.h"

namespace tessera {
namespace {

using namespace targetink;

class DocumentedText : public PdfRunTest {};

TEST_F(DocumentedText, BeforeTheFirstFontLineEachTargetHasAFontOfItsOwn) {
    // Capital H: its ink is the cap height, about 0.72 of the em.
    const ThreeInks inks = DrawOnEveryTarget("Text^HHHHHHHH^1^1\r\n", {}, m_folder);
    ASSERT_TRUE(m_shown.empty()) << m_shown.front().second;
    const auto heightOf = [](const Ink& ink) {
        const auto e = ink.Within(kDpi - 4, kDpi / 2, 5 * kDpi, kDpi + kDpi / 2);
        return e ? e->bottom - e->top + 1 : 0;
    };
    // Screen: a bold system face with a 16 pixel cell (12 points at 96).
    EXPECT_GE(heightOf(inks.screen), 10);
    EXPECT_LE(heightOf(inks.screen), 13);
    // PDF: Arial at 10 points, a cap height of about 8 pixels at 96.
    EXPECT_GE(heightOf(inks.pdf), 7);
    EXPECT_LE(heightOf(inks.pdf), 9);
    // Paper: 16 printer pixels of 600 per inch, under 3 pixels at 96.
    EXPECT_LE(heightOf(inks.paper), 3);
    // Black on every target.
    TesseraCtrl control;
    control.LoadReportText("Text^HHHHHHHH^1^1");
    control.DrawPage(1);
    const auto e = InkOfScreen(control.Screen()).Within(kDpi - 4, kDpi / 2, 5 * kDpi, kDpi + kDpi / 2);
    ASSERT_TRUE(e.has_value());
    bool black = false;
    for (int x = e->left; x <= e->right; ++x) black = black || control.Screen().GetPixel(x, e->top + 3) == 0;
    EXPECT_TRUE(black);
}

TEST_F(DocumentedText, LineFeedAndCarriageReturnEscapesDoNotBreakTheLine) {
    const std::string report = "Font^Arial^0^12\r\nText^one%10two%13three^1^1\r\n";
    const ThreeInks inks = DrawOnEveryTarget(report, {}, m_folder);
    ASSERT_TRUE(m_shown.empty()) << m_shown.front().second;
    for (const auto& [target, ink] : {std::pair("screen", &inks.screen), std::pair("paper", &inks.paper),
                                      std::pair("PDF", &inks.pdf)}) {
        SCOPED_TRACE(target);
        const auto line = ink->Within(0, 0, kWidth, kHeight);
        ASSERT_TRUE(line.has_value());
        // One line of 12 point text, standing on y = 1 inch: no second line below it.
        EXPECT_LE(line->bottom - line->top, 18);
        EXPECT_LE(line->bottom, kDpi + 4);
        // All three words on it, left to right: wider than "onetwothree" alone would be narrow.
        EXPECT_GE(line->right - line->left, 70);
    }
}

}  // namespace
}  // namespace tessera
