// The screen, the paper and the PDF of one report agree: they have as many
// pages, and every page of the PDF and of the printed job, rasterised at 96
// pixels per inch, puts its ink where the screen page does, to within 2
// pixels for at least 95 % of either's ink. Run on every bundled example and on a page of every text
// alignment and line width, so that no target drifts from the others.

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

namespace tessera {
namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 96;
constexpr int kWidth = 816;    // 8.5 inches
constexpr int kHeight = 1056;  // 11 inches
constexpr int kReach = 2;      // pixels
constexpr double kAgreement = 0.95;
// Darker than this (0 black, 255 white) is ink: text, rules, boxes,
// pictures; the palest fills are background on every target alike.
constexpr int kInkBelow = 192;

// Where a page has ink, one byte per pixel.
struct Ink {
    std::vector<unsigned char> at = std::vector<unsigned char>(static_cast<size_t>(kWidth) * kHeight);
    unsigned char& operator()(int x, int y) { return at[static_cast<size_t>(y) * kWidth + x]; }
    unsigned char operator()(int x, int y) const { return at[static_cast<size_t>(y) * kWidth + x]; }
    size_t Count() const { return static_cast<size_t>(std::count(at.begin(), at.end(), 1)); }
};

Ink InkOfScreen(const forms::PictureBox& screen) {
    Ink ink;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const gdi::ColorRef c = screen.GetPixel(x, y);
            const double grey = 0.299 * gdi::RedOf(c) + 0.587 * gdi::GreenOf(c) + 0.114 * gdi::BlueOf(c);
            ink(x, y) = grey < kInkBelow;
        }
    }
    return ink;
}

Ink InkOfPdf(const fs::path& pdf, int page) {
    Ink ink;
    const testpdf::Raster r = testpdf::Rasterize(pdf, kDpi, 0, 0, kWidth, kHeight, page);
    EXPECT_EQ(r.width, kWidth) << pdf << " page " << page;
    if (r.width != kWidth || r.height != kHeight) return ink;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) ink(x, y) = r.At(x, y) < kInkBelow;
    }
    return ink;
}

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
        std::vector<Ink> screen;
        {
            TesseraCtrl control;
            control.LoadReportText(text, folder);
            for (int32_t page = 1; page <= control.NumberOfPages(); ++page) {
                control.DrawPage(static_cast<int16_t>(page));
                screen.push_back(InkOfScreen(control.Screen()));
            }
        }
        const int pages = static_cast<int>(screen.size());
        const fs::path printed = m_folder / (name + "-paper.pdf");
        {
            TesseraCtrl control;
            control.LoadReportText(text, folder);
            Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(printed, 600, 600, 8.5, 11);
            Access::IsPrinting(control) = 1;
            Access::XResolution(control) = 600;
            Access::YResolution(control) = 600;
            for (int16_t page = 1; page <= pages; ++page) {
                control.DrawPage(page);
                Access::PrinterDC(control)->EndPage();
            }
            Access::ClearImageCache(control);
            Access::PrinterDC(control)->EndDoc();
            Access::PrinterDC(control).reset();
        }
        TesseraCtrl control;
        control.SetIsFission(1);
        control.LoadReportText(text, folder);
        control.MakePDF();
        ASSERT_TRUE(m_shown.empty()) << m_shown.front().second;
        const fs::path pdf = control.GetPDFMain();
        ASSERT_EQ(testpdf::PageCount(printed), pages) << "the paper has the screen's pages";
        ASSERT_EQ(testpdf::PageCount(pdf), pages) << "the PDF has the screen's pages";

        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE("page " + std::to_string(page));
            const Ink& onScreen = screen[static_cast<size_t>(page - 1)];
            const Ink paper = InkOfPdf(printed, page);
            const Ink inPdf = InkOfPdf(pdf, page);
            if (page == 1) {
                ASSERT_GT(onScreen.Count(), 1000u) << "the page has ink";
            }
            const double shares[] = {ShareNear(inPdf, onScreen), ShareNear(onScreen, inPdf),
                                     ShareNear(paper, onScreen), ShareNear(onScreen, paper)};
            std::printf("%-16s page %d: PDF near screen %.3f, screen near PDF %.3f, paper near screen %.3f, "
                        "screen near paper %.3f\n",
                        name.c_str(), page, shares[0], shares[1], shares[2], shares[3]);
            EXPECT_GE(shares[0], kAgreement) << "the PDF's ink near the screen's";
            EXPECT_GE(shares[1], kAgreement) << "the screen's ink near the PDF's";
            EXPECT_GE(shares[2], kAgreement) << "the paper's ink near the screen's";
            EXPECT_GE(shares[3], kAgreement) << "the screen's ink near the paper's";
        }
        fs::remove(printed);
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

}  // namespace
}  // namespace tessera
