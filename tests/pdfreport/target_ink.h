#pragma once
// One report drawn on the three targets, as ink: the screen page, a printed
// page (a 600 pixels per inch document drawn as a print run draws it) and
// the PDF, both rasterised by poppler at 96 pixels per inch, so that tests
// can say where each target puts its ink.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/gdi/device_context.h"
#include "tests/pdfwriter/poppler.h"

namespace tessera::targetink {

inline constexpr int kDpi = 96;
inline constexpr int kWidth = 816;    // 8.5 inches
inline constexpr int kHeight = 1056;  // 11 inches
inline constexpr int kPrinterDpi = 600;
// Darker than this (0 black, 255 white) is ink: text, rules, boxes,
// pictures; the palest fills are background on every target alike.
inline constexpr int kInkBelow = 192;

// Where a page has ink, one byte per pixel.
struct Ink {
    std::vector<unsigned char> at = std::vector<unsigned char>(static_cast<size_t>(kWidth) * kHeight);
    unsigned char& operator()(int x, int y) { return at[static_cast<size_t>(y) * kWidth + x]; }
    unsigned char operator()(int x, int y) const { return at[static_cast<size_t>(y) * kWidth + x]; }
    size_t Count() const { return static_cast<size_t>(std::count(at.begin(), at.end(), 1)); }

    // The columns and rows holding ink inside a box (pixels, right and bottom
    // excluded); nullopt when the box holds none.
    struct Extent {
        int left, top, right, bottom;  // inclusive
    };
    std::optional<Extent> Within(int x0, int y0, int x1, int y1) const {
        std::optional<Extent> e;
        for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) {
                if (!(*this)(x, y)) continue;
                if (!e) e = Extent{x, y, x, y};
                e->left = std::min(e->left, x);
                e->right = std::max(e->right, x);
                e->top = std::min(e->top, y);
                e->bottom = std::max(e->bottom, y);
            }
        }
        return e;
    }
};

inline Ink InkOfScreen(const forms::PictureBox& screen) {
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

inline Ink InkOfPdf(const std::filesystem::path& pdf, int page = 1) {
    Ink ink;
    const testpdf::Raster r = testpdf::Rasterize(pdf, kDpi, 0, 0, kWidth, kHeight, page);
    EXPECT_EQ(r.width, kWidth) << pdf << " page " << page;
    if (r.width != kWidth || r.height != kHeight) return ink;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) ink(x, y) = r.At(x, y) < kInkBelow;
    }
    return ink;
}

struct ThreeInks {
    Ink screen, paper, pdf;
};

// Every page of a report on each target, after checking that the paper and
// the PDF have as many pages as the screen. The PDF run's boxes go to the
// caller's handler; folder is the report's picture folder.
inline std::vector<ThreeInks> DrawEveryPageOnEveryTarget(const std::string& text,
                                                        const std::filesystem::path& folder,
                                                        const std::filesystem::path& scratch) {
    std::vector<ThreeInks> inks;
    std::vector<int32_t> pages;
    {
        TesseraCtrl control;
        control.LoadReportText(text, folder);
        for (int32_t page = 1; page <= control.NumberOfPages(); ++page) {
            control.DrawPage(static_cast<int16_t>(page));
            inks.emplace_back().screen = InkOfScreen(control.Screen());
            pages.push_back(page);
        }
    }
    const int count = static_cast<int>(pages.size());
    {
        const std::filesystem::path printed = scratch / "paper.pdf";
        TesseraCtrl control;
        control.LoadReportText(text, folder);
        std::shared_ptr<gdi::DeviceContext> paper =
            gdi::DeviceContext::CreateDocument(printed, kPrinterDpi, kPrinterDpi, 8.5, 11);
        control.DrawPagesOn(paper, pages);
        paper->EndDoc();
        EXPECT_EQ(testpdf::PageCount(printed), count) << "the paper has the screen's pages";
        for (int page = 1; page <= count; ++page) inks[static_cast<size_t>(page - 1)].paper = InkOfPdf(printed, page);
        std::filesystem::remove(printed);
    }
    {
        TesseraCtrl control;
        control.SetIsFission(1);
        control.LoadReportText(text, folder);
        control.MakePDF();
        const std::filesystem::path pdf = control.GetPDFMain();
        EXPECT_EQ(testpdf::PageCount(pdf), count) << "the PDF has the screen's pages";
        for (int page = 1; page <= count; ++page) inks[static_cast<size_t>(page - 1)].pdf = InkOfPdf(pdf, page);
    }
    return inks;
}

// Page 1 of a one-page report on each target.
inline ThreeInks DrawOnEveryTarget(const std::string& text, const std::filesystem::path& folder,
                                   const std::filesystem::path& scratch) {
    std::vector<ThreeInks> pages = DrawEveryPageOnEveryTarget(text, folder, scratch);
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? ThreeInks{} : std::move(pages.front());
}

}  // namespace tessera::targetink
