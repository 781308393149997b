// The screen, the paper and the PDF of one report agree: they have as many
// pages, and every page of the PDF and of the printed job, rasterised at 96
// pixels per inch, puts its ink where the screen page does, to within 2
// pixels for at least 95 % of either's ink. Run on every bundled example and
// on a page of every text alignment and line width, so that no target drifts
// from the others.
// Where they differ by design (docs/commands.md, "Screen, paper and PDF":
// whole-pixel fonts, thick outlines, barcode widths) the differences are
// measured here, with the numbers the documentation gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/forms/message_box.h"
#include "tests/pdfreport/pdf_fixture.h"
#include "tests/pdfreport/target_ink.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

using namespace targetink;

constexpr int kReach = 2;      // pixels
constexpr double kAgreement = 0.95;

// The share of a's ink that has some of b's ink within kReach pixels.
double ShareNear(const Ink& a, const Ink& b) {
    Ink grown;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (!b(x, y)) continue;
            for (int dy = -kReach; dy <= kReach; ++dy) {
                for (int dx = -kReach; dx <= kReach; ++dx) {
                    const int gx = x + dx, gy = y + dy;
                    if (gx >= 0 && gy >= 0 && gx < kWidth && gy < kHeight) grown(gx, gy) = 1;
                }
            }
        }
    }
    size_t near = 0, all = 0;
    for (size_t i = 0; i < a.at.size(); ++i) {
        if (!a.at[i]) continue;
        ++all;
        near += grown.at[i];
    }
    return all == 0 ? 1.0 : static_cast<double>(near) / static_cast<double>(all);
}

// Every alignment of a Text line and the widths of every line and box.
const char* const kAlignmentAndWidths =
    "Font^Arial^0^12\r\n"
    "Line^4.25^0.5^4.25^5.5^200^0^0\r\n"
    "Text^Left top^4.25^0.8^0\r\nText^Right top^4.25^1.2^2\r\nText^Centre top^4.25^1.6^6\r\n"
    "Text^Left bottom^4.25^2.0^8\r\nText^Right bottom^4.25^2.4^10\r\nText^Centre bottom^4.25^2.8^14\r\n"
    "Text^Left base line^4.25^3.2^24\r\nText^Right base line^4.25^3.6^26\r\n"
    "Text^Centre base line^4.25^4.0^30\r\nText^Default^4.25^4.4\r\n"
    "Font^Times New Roman^1^20\r\nText^INVOICE^4.25^5.0^6\r\n"
    "Line^0.5^6^8^6^0^0^0\r\nLine^0.5^6.3^8^6.3^0^0^0^0.01\r\nLine^0.5^6.6^8^6.6^0^0^0^0.03\r\n"
    "Line^0.5^6.9^8^6.9^0^0^0^0.06\r\nLine^1^7.2^1^8.2^0^0^255^0.05\r\n"
    "Rect^2^7.2^2^1^0^0^0\r\nRect^4.5^7.2^1.5^1^0^0^0^0.03\r\nRect^6.5^7.2^1^1^0^0^0^0.1\r\n"
    "FillRect^0.5^8.6^2^0.5^0^0^0\r\nRoundRect^3^8.6^2^0.8^0.2^0.2^0^0^0^0.04\r\n"
    "FillRoundRect^5.5^8.6^2^0.8^0.2^0.2^0^0^0\r\n"
    "Font^Arial^0^10\r\nText^Amount 1,234.56^8^9.8^2\r\nText^2026-12-01^8^10.2^10\r\n";

class ThreeTargets : public PdfRunTest {
protected:
    // Every page of the report on each target, as ink.
    void Compare(const std::string& name, const std::string& text, const fs::path& folder) {
        SCOPED_TRACE(name);
        const std::vector<ThreeInks> pages = DrawEveryPageOnEveryTarget(text, folder, m_folder);
        ASSERT_TRUE(m_shown.empty()) << m_shown.front().second;
        ASSERT_FALSE(pages.empty());
        ASSERT_GT(pages.front().screen.Count(), 1000u) << "the page has ink";
        for (size_t page = 1; page <= pages.size(); ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            const ThreeInks& inks = pages[page - 1];
            const double shares[] = {ShareNear(inks.pdf, inks.screen), ShareNear(inks.screen, inks.pdf),
                                     ShareNear(inks.paper, inks.screen), ShareNear(inks.screen, inks.paper)};
            std::printf("%-16s page %zu: PDF near screen %.3f, screen near PDF %.3f, paper near screen %.3f, "
                        "screen near paper %.3f\n",
                        name.c_str(), page, shares[0], shares[1], shares[2], shares[3]);
            EXPECT_GE(shares[0], kAgreement) << "the PDF's ink near the screen's";
            EXPECT_GE(shares[1], kAgreement) << "the screen's ink near the PDF's";
            EXPECT_GE(shares[2], kAgreement) << "the paper's ink near the screen's";
            EXPECT_GE(shares[3], kAgreement) << "the screen's ink near the paper's";
        }
    }
};

TEST_F(ThreeTargets, EveryBundledExample) {
    const fs::path examples = fs::path(TESSERA_SOURCE_DIR) / "examples";
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(examples)) {
        if (entry.path().extension() != ".txt") continue;
        Compare(entry.path().stem().string(), ReadAll(entry.path()), examples);
        ++compared;
    }
    EXPECT_GE(compared, 4u);
}

TEST_F(ThreeTargets, EveryAlignmentAndLineWidth) { Compare("alignment", kAlignmentAndWidths, {}); }

// The report of the documentation's picture of the three targets.
const char* const kWhereTheyDiffer =
    "Font^Arial^0^11\r\nColor^0^0^0\r\n"
    "Text^A long line of text at 11 points: the screen draws it a little narrower than the PDF.^0.5^0.8\r\n"
    "Rect^0.5^1.2^2^0.8^0^0^0^0.1\r\n"
    "Font^Arial^0^9\r\nBarCode^TSR-1024^3^1.2^0^0.8\r\n";

TEST_F(ThreeTargets, WhereTheyDifferByTheNumbersTheDocumentationGives) {
    const std::string doc = ReadAll(fs::path(TESSERA_SOURCE_DIR) / "docs" / "commands.md");
    std::string shown = kWhereTheyDiffer;
    for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.replace(at, 2, "\n");
    ASSERT_NE(doc.find(shown), std::string::npos) << "docs/commands.md shows this report";

    {
        // Size 11 at 96 pixels per inch: 14 pixels, not 14.67.
        TesseraCtrl control;
        control.LoadReportText("Font^Arial^0^11");
        control.DrawPage(1);
        EXPECT_EQ(control.Screen().DeviceContext().GetCurrentFontDescription().height, 14);
    }
    const ThreeInks inks = DrawOnEveryTarget(kWhereTheyDiffer, {}, m_folder);
    ASSERT_TRUE(m_shown.empty()) << m_shown.front().second;
    const auto in = [](double inches) { return static_cast<int>(std::lround(inches * kDpi)); };

    // The text line: the same start, 4.5 % narrower on screen and 5 % on
    // paper than in the PDF.
    const auto textOf = [&](const Ink& ink) { return ink.Within(in(0.3), in(0.55), kWidth, in(0.85)).value(); };
    const auto screenText = textOf(inks.screen), paperText = textOf(inks.paper), pdfText = textOf(inks.pdf);
    EXPECT_NEAR(screenText.left, pdfText.left, 2);
    EXPECT_NEAR(paperText.left, pdfText.left, 2);
    const double pdfWidth = pdfText.right - pdfText.left;
    std::printf("text: screen %d, paper %d, PDF %d pixels wide\n", screenText.right - screenText.left,
                paperText.right - paperText.left, pdfText.right - pdfText.left);
    EXPECT_NEAR((screenText.right - screenText.left) / pdfWidth, 14 / (11 * 96 / 72.0), 0.01);
    EXPECT_NEAR((paperText.right - paperText.left) / pdfWidth, 87 / (11 * 600 / 72.0), 0.01);

    // The 0.1 inch outline: inside the box on screen, centred on its edges
    // (0.05 inch beyond them) on paper and in the PDF. Boxes stand 0.04 inch high.
    const auto boxOf = [&](const Ink& ink) { return ink.Within(in(0.3), in(1.0), in(2.7), in(2.2)).value(); };
    const auto screenBox = boxOf(inks.screen);
    EXPECT_EQ(screenBox.left, in(0.5));
    EXPECT_EQ(screenBox.right, in(2.5));
    EXPECT_EQ(screenBox.top, in(1.16));
    for (const auto& [target, box] : {std::pair("paper", boxOf(inks.paper)), std::pair("PDF", boxOf(inks.pdf))}) {
        SCOPED_TRACE(target);
        EXPECT_NEAR(box.left, 0.45 * kDpi, 1);
        EXPECT_NEAR(box.right, 2.55 * kDpi, 1);
        EXPECT_NEAR(box.top, 1.11 * kDpi, 1);
    }

    // The barcode's bars: one character is 16 screen pixels, 107 printer
    // pixels at 600, 221 PDF page pixels at 1,200; ten characters, less the
    // last one's trailing narrow gap.
    const auto barsOf = [&](const Ink& ink) { return ink.Within(in(2.9), in(1.22), in(5.5), in(1.35)).value(); };
    const struct {
        const char* target;
        const Ink& ink;
        double character, narrow, dpi;
    } barcodes[] = {{"screen", inks.screen, 16, 1, 96}, {"paper", inks.paper, 107, 8, 600}, {"PDF", inks.pdf, 221, 17, 1200}};
    for (const auto& b : barcodes) {
        SCOPED_TRACE(b.target);
        const auto bars = barsOf(b.ink);
        EXPECT_EQ(bars.left, in(3));
        EXPECT_NEAR(bars.right - bars.left + 1, (10 * b.character - b.narrow) * kDpi / b.dpi, 1.5);
    }
}

}  // namespace
}  // namespace tessera
