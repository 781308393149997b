/*
 * Tests the control's progress meter, a picture box that the SetMinValue, SetMaxValue and
 * SetCurrentValue calls redraw. The checks cover the blue fill from the left edge, red percentage
 * text and exactly one report per update to the handler the fixture installs. A value outside the
 * range clamps the fill but not the printed percentage. Without a range, or with one too wide for
 * 32 bits, nothing is drawn. A PDF run places the bar and reports each page's share.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "platform/forms/progress.h"
#include "tests/pdfreport/pdf_fixture.h"

namespace tessera {
namespace {

constexpr gdi::ColorRef kBlue = 0xff0000;
constexpr gdi::ColorRef kRed = 0x0000ff;

// Where the bar is blue along its top row (the text sits in the middle).
int BlueWidth(const forms::PictureBox& bar) {
    int width = 0;
    while (width < bar.WidthPixels() && bar.GetPixel(width, 0) == kBlue) ++width;
    return width;
}

bool HasRed(const forms::PictureBox& bar) {
    for (int y = 0; y < bar.HeightPixels(); ++y) {
        for (int x = 0; x < bar.WidthPixels(); ++x) {
            gdi::ColorRef c = bar.GetPixel(x, y);
            // Red text, anti-aliased against blue or white.
            if ((c & 0xff) > 0xc0 && ((c >> 8) & 0xff) < 0x40) return true;
        }
    }
    return false;
}

class ProgressBar : public ::testing::Test {
protected:
    void TearDown() override { settings::Reload(); }
    TesseraCtrl m_control;
    std::vector<forms::ProgressReport> m_reports;
    // Declared after m_control, so it is built after the control. It collects every report for the
    // whole test, which is why each case clears m_reports first.
    forms::ScopedProgressHandler m_handler{[this](const forms::ProgressReport& r) { m_reports.push_back(r); }};
};

TEST_F(ProgressBar, FillsTheShareOfTheRangeAndPrintsItsPercentage) {
    struct Case {
        int32_t min, max, value;
        char separator;
        double share;
        std::string text;
    };
    // Percentages are cut down, not rounded: 2 of 0..3 prints "66%", not "67%". The comma cases
    // print the same whole percentages. For 5..10 at 15, the share is (15-5)/5 = 2, so the text
    // says "200%" while the fill stops at full width.
    const Case cases[] = {
        {0, 10, 0, '.', 0, "0%"},
        {0, 10, 5, '.', 0.5, "50%"},
        {0, 10, 10, '.', 1, "100%"},
        {0, 3, 1, '.', 1.0 / 3, "33%"},
        {0, 3, 1, ',', 1.0 / 3, "33%"},
        {0, 3, 2, ',', 2.0 / 3, "66%"},
        {5, 10, 5, '.', 0, "0%"},
        {5, 10, 10, '.', 1, "100%"},
        {5, 10, 15, '.', 1, "200%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.value << " with '" << c.separator << "'");
        // Changed only in settings; TearDown's Reload undoes it.
        settings::Mutable().decimalSeparator = c.separator;
        m_reports.clear();
        m_control.InvokeByName("SetMinValue", {automation::Variant(c.min)});
        m_control.InvokeByName("SetMaxValue", {automation::Variant(c.max)});
        m_control.InvokeByName("SetCurrentValue", {automation::Variant(c.value)});
        const forms::PictureBox& bar = m_control.ProgressMeter();
        // For a bar 200 pixels wide at share 0.5, expected is 100 and the blue run should be 101 ±
        // 1. At share 0, only the left edge pixel is blue, so 1 is expected.
        const int expected = static_cast<int>(std::nearbyint(bar.WidthPixels() * std::min(c.share, 1.0)));
        // The filled box covers both its edge pixels.
        EXPECT_NEAR(BlueWidth(bar), expected == 0 ? 1 : expected + 1, 1);
        // The rightmost column stays background unless the bar is full.
        if (c.share < 1) {
            EXPECT_EQ(bar.GetPixel(bar.WidthPixels() - 1, 0), bar.BackColor());
        }
        EXPECT_TRUE(HasRed(bar)) << "the percentage is printed";
        // ASSERT ends the loop here, since the next lines index m_reports[0].
        ASSERT_EQ(m_reports.size(), 1u);
        EXPECT_EQ(m_reports[0].text, c.text);
        EXPECT_EQ(m_reports[0].value, c.value);
        EXPECT_EQ(m_reports[0].maximum, c.max);
    }
}

TEST_F(ProgressBar, AnEmptyRangeDrawsNothingAndAnOverflowingOneFails) {
    const forms::PictureBox& bar = m_control.ProgressMeter();
    // No range has been set yet, so this value draws no ink and sends no report.
    m_control.SetCurrentValue(5);
    EXPECT_TRUE(FindInk(bar).Empty());
    EXPECT_TRUE(m_reports.empty());
    EXPECT_FALSE(bar.Visible()) << "hidden until a PDF run places it";

    // 1 - INT32_MIN is 2^31 + 1, which does not fit in int32, so setting a value must fail with
    // error 6 and leave the bar blank.
    m_control.SetMinValue(INT32_MIN);
    m_control.SetMaxValue(1);
    EXPECT_EQ(ErrorOf([&] { m_control.SetCurrentValue(0); }), 6);
    EXPECT_TRUE(FindInk(bar).Empty());
}

TEST_F(ProgressBar, APdfRunPlacesTheBarAndCountsEveryPage) {
    // Reset by TearDown's Reload.
    settings::Mutable().tempFolder = testpdf::ScratchFolder("pdfreport-progress");
    m_control.SetIsFission(1);
    // Two PageBreaks make three pages, so the reports run 1/3, 2/3 and 3/3: "33%", "66%", "100%".
    LoadLines(m_control, {"Text^P1^1^1", "PageBreak", "Text^P2^1^1", "PageBreak", "Text^P3^1^1"});
    m_control.MakePDF();
    const forms::PictureBox& bar = m_control.ProgressMeter();
    EXPECT_TRUE(bar.Visible());
    // At 96 pixels per inch, the bar stands 2 inches from the left and 1.5 inches (144 pixels)
    // from the top.
    EXPECT_EQ(bar.Left(), 2 * 96);
    EXPECT_EQ(bar.Top(), 144);
    std::vector<std::string> texts;
    for (const auto& r : m_reports) texts.push_back(r.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"33%", "66%", "100%"}));
    EXPECT_EQ(BlueWidth(bar), bar.WidthPixels());
    // The heading on the page display.
    const InkBox heading = FindInk(m_control.Screen(), 0, 90, -1, 125);
    ASSERT_FALSE(heading.Empty());
    // 4 × 96 = 384 pixels, within 4 pixels either way.
    EXPECT_NEAR((heading.left + heading.right) / 2.0, 4 * 96, 4) << "centred four inches from the left";
}

}  // namespace
}  // namespace tessera
