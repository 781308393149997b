// One control serving report after report, as a many-source run and the
// library use it: after ResetDrawingState the next report draws what it
// draws on a new control, on the screen and in the PDF, whatever the report
// before it left behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

// Sets nothing before it draws: text, a caption and a symbol in whatever font
// and colour are current, a round box, a line of the default width.
const std::string kNext =
    "Text^Plain text^1^1\r\n"
    "RoundRect^1^1.5^2^0.75^0.25^0.25^0^0^0\r\n"
    "Line^1^2.5^4^2.5^0^0^0\r\n"
    "BarCode^NEXT^1^3^0^0.5\r\n"
    "2D^1^4^2^0.8^0^-1^0^0^0^Caption^DATA\r\n";

struct Pictures {
    std::vector<gdi::ColorRef> screen;
    testpdf::Raster pdf;
};

Pictures Draw(TesseraCtrl& control, const fs::path& scratch) {
    Pictures made;
    control.LoadReportText(kNext);
    control.DrawPage(1);
    for (int y = 0; y < control.Screen().HeightPixels(); ++y) {
        for (int x = 0; x < control.Screen().WidthPixels(); ++x) made.screen.push_back(control.Screen().GetPixel(x, y));
    }
    control.MakePDF();
    const fs::path pdf = scratch / "next.pdf";
    fs::copy_file(control.GetPDFMain(), pdf, fs::copy_options::overwrite_existing);
    made.pdf = testpdf::Rasterize(pdf, 96, 0, 0, 816, 1056, 1);
    return made;
}

TEST(ResetDrawingState, TheNextReportDrawsAsOnANewControl) {
    const fs::path scratch = testpdf::ScratchFolder("reset-state");
    Pictures fresh;
    {
        TesseraCtrl control;
        control.SetIsFission(1);
        fresh = Draw(control, scratch);
    }
    ASSERT_FALSE(fresh.pdf.pixels.empty());

    struct Case {
        const char* name;
        std::string before;
        bool pdf;  // the report before was also made into a PDF
    };
    const std::vector<Case> cases = {
        {"a large bold red face", "Font^Times New Roman^1^40^15\r\nColor^255^0^0\r\nText^Styled^1^1\r\n", true},
        {"a filled round box", "FillRoundRect^1^1^2^0.5^0.15^0.15^0^96^160\r\n", false},
        {"a wide line", "Line^1^1^4^1^0^0^128^0.25\r\n", true},
        {"a 2D symbol of fixed columns and rows",
         "Color^0^128^0\r\n2D^1^1^2^0.8^6^5^0^1^20^Other^SOMETHING ELSE\r\n", true},
        {"a PDF run's notice font", "Text^Only text^1^1\r\n", true},
        {"a failing line", "Font^Courier New^0^30\r\nText^x^1,5^2\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TesseraCtrl control;
        control.SetIsFission(1);
        control.LoadReportText(c.before);
        try {
            control.DrawPage(1);
            if (c.pdf) control.MakePDF();
        } catch (const automation::AutomationError&) {
            // What a failing line leaves is put back too.
        }
        control.SetPageSelection({2});
        control.ResetDrawingState();
        const Pictures next = Draw(control, scratch);
        EXPECT_TRUE(next.screen == fresh.screen) << "the screen differs";
        EXPECT_TRUE(next.pdf.pixels == fresh.pdf.pixels) << "the PDF's page differs";
    }
}

}  // namespace
}  // namespace tessera
