/*
 * Every Draw call builds a fresh TesseraCtrl, so targets and calls share no control state. The
 * printer and PDF paths set the control's target fields before LoadLines and DrawPage, close the
 * document, and only then rasterise the finished file from a scratch folder named after the
 * running test. Regions are given in inches and become pixels by multiplying by the target's
 * resolution and truncating. The returned Picture keeps the grey bytes together with their width
 * and height, so Read can pass all three to the ZXing reader.
 */
#pragma once
// Draws report lines on each of the page control's three targets and hands
// back a grey picture of part of the page: the screen picture at 96 pixels per
// inch, a printer-like context at 600 (rasterised at 600), and a PDF page made
// through the renderer's PDF mode (rasterised at the resolution asked for).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/pdfwriter/kvrpdf.h"
#include "tests/barcode/zxing_reader.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace barcodetest {

enum class Target { Screen, Printer, Pdf };

inline const char* NameOf(Target t) { return t == Target::Screen ? "screen" : t == Target::Printer ? "printer" : "pdf"; }

struct Picture {
    std::vector<unsigned char> grey;
    int width = 0;
    int height = 0;
    // Passes the grey bytes with this picture's size to the free Read function for one barcode
    // format.
    std::vector<Reading> Read(ZXing::BarcodeFormat format) const { return barcodetest::Read(grey, width, height, format); }
};

// Region in inches from the page's top-left corner.
struct Region {
    double x, y, width, height;
};

inline std::filesystem::path ScratchFile(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string folder = std::string(info->test_suite_name()) + "-" + info->name();
    // Parameterised suite and test names contain '/', such as Targets/Code39Decodes, so it is
    // replaced to keep one folder per test.
    for (char& c : folder) {
        if (c == '/') c = '_';
    }
    return testpdf::ScratchFolder(folder) / name;
}

inline Picture Draw(Target target, const std::vector<std::string>& lines, Region region, int pdfDpi = 300) {
    using tessera::Access;
    Picture picture;
    tessera::TesseraCtrl control;
    if (target == Target::Screen) {
        tessera::LoadLines(control, lines);
        control.DrawPage(1);
        const forms::PictureBox& s = control.Screen();
        const int dpi = s.Dpi();
        // Truncation, not rounding: 0.5 inch at 96 per inch is 48, and 0.7 inch is 67.
        const int x = static_cast<int>(region.x * dpi), y = static_cast<int>(region.y * dpi);
        picture.width = static_cast<int>(region.width * dpi);
        picture.height = static_cast<int>(region.height * dpi);
        picture.grey = Grey(s, x, y, picture.width, picture.height);
        return picture;
    }
    const auto file = ScratchFile(std::string(NameOf(target)) + ".pdf");
    int dpi = pdfDpi;
    if (target == Target::Printer) {
        dpi = 600;
        // A letter-size document at 600 per inch in both directions stands in for the printer;
        // XResolution and YResolution have to agree with it.
        Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(file, 600, 600, 8.5, 11);
        Access::IsPrinting(control) = 1;
        Access::XResolution(control) = 600;
        Access::YResolution(control) = 600;
        tessera::LoadLines(control, lines);
        control.DrawPage(1);
        // The document has to be ended before rasterising so that the file is complete.
        EXPECT_TRUE(Access::PrinterDC(control)->EndDoc());
    } else {
        Access::IsMakingPDF(control) = 1;
        Access::PdfPartPending(control) = 1;
        Access::PdfPartFile(control) = file.string();
        tessera::LoadLines(control, lines);
        control.DrawPage(1);
        std::vector<automation::Variant> none;
        // Closing the PDF writer through its automation interface, with no arguments, finishes the
        // file before it is rasterised.
        Access::Pdf(control)->Invoke(kvrpdf::KVRPDF::kCloseDocument, none);
        EXPECT_TRUE(tessera::FindInk(control.Screen()).Empty()) << "nothing on the screen during a PDF run";
    }
    // The region is cut at this target's resolution: 600 for the printer, and pdfDpi for the PDF.
    testpdf::Raster r = testpdf::Rasterize(file, dpi, static_cast<int>(region.x * dpi), static_cast<int>(region.y * dpi),
                                           static_cast<int>(region.width * dpi), static_cast<int>(region.height * dpi));
    picture.grey = std::move(r.pixels);
    picture.width = r.width;
    picture.height = r.height;
    return picture;
}

}  // namespace barcodetest
