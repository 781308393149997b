// `tessera check` reports an error for a line exactly when drawing that
// line fails on some target: DrawPage throws on the screen or on a printer's
// context, or a PDF run throws or shows an Error box. Each case is a
// one-line report in a folder with a picture, as a report file would be.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagecontrol/check/report_check.h"
#include "platform/forms/message_box.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/render/render_access.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

struct Case {
    const char* line;
    bool warned;  // check warns (and, unless drawing fails, finds no error)
};

const fs::path& Folder() {
    static const fs::path folder = [] {
        // ctest runs each case as a process of its own, side by side.
        const fs::path made = testpdf::ScratchFolder("check-versus-drawing-" + std::to_string(::getpid()));
        fs::copy_file(fs::path(TESSERA_SOURCE_DIR) / "examples/pictures/logo.png", made / "logo.png",
                      fs::copy_options::overwrite_existing);
        std::ofstream(made / "notapicture.png") << "<html>this is no picture</html>";
        return made;
    }();
    return folder;
}

bool ScreenFails(const std::string& line) {
    TesseraCtrl control;
    control.LoadReportText(line, Folder());
    try {
        control.DrawPage(1);
    } catch (const automation::AutomationError&) {
        return true;
    }
    return false;
}

bool PrinterFails(const std::string& line) {
    TesseraCtrl control;
    control.LoadReportText(line, Folder());
    Access::PrinterDC(control) = gdi::DeviceContext::CreateDocument(Folder() / "paper.pdf", 600, 600, 8.5, 11);
    Access::IsPrinting(control) = 1;
    Access::XResolution(control) = 600;
    Access::YResolution(control) = 600;
    bool failed = false;
    try {
        control.DrawPage(1);
    } catch (const automation::AutomationError&) {
        failed = true;
    }
    Access::PrinterDC(control)->EndDoc();
    return failed;
}

bool PdfFails(const std::string& line) {
    TesseraCtrl control;
    bool errorBox = false;
    forms::ScopedMessageBoxHandler boxes([&](const std::string&, const std::string& title) { errorBox |= title == "Error"; });
    control.SetIsFission(1);
    control.LoadReportText(line, Folder());
    try {
        control.MakePDF();
    } catch (const automation::AutomationError&) {
        return true;
    }
    return errorBox;
}

class CheckVersusDrawing : public ::testing::TestWithParam<Case> {};

TEST_P(CheckVersusDrawing, CheckFindsAnErrorExactlyWhenSomeTargetFails) {
    const std::string line = GetParam().line;
    const bool screen = ScreenFails(line);
    const bool paper = PrinterFails(line);
    const bool pdf = PdfFails(line);
    const CheckResult found = CheckReportText(line, Folder());
    std::string said;
    for (const Finding& f : found.findings) said += (f.error ? "error: " : "warning: ") + f.message + "\n";
    EXPECT_EQ(found.errors > 0, screen || paper || pdf)
        << line << "\nscreen " << screen << ", paper " << paper << ", pdf " << pdf << "\n" << said;
    EXPECT_EQ(found.warnings > 0, GetParam().warned) << line << "\n" << said;
}

INSTANTIATE_TEST_SUITE_P(
    OneLineReports, CheckVersusDrawing,
    ::testing::Values(
        Case{"Text^Total^1^1", false}, Case{"Text^Total^1,5^1", false}, Case{"Text^Total^1^1^x", false},
        Case{"Text^Total^1", false}, Case{"Text^Total^1^1^6^", true}, Case{"Text^50% off^1^1", true},
        Case{"Font^Arial^1^12", false}, Case{"Font^Arial^true^12", false}, Case{"Font^Arial^0^12^", false},
        Case{"Font^Arial^0^12^30^", true}, Case{"Font^NoSuchFaceAnywhere^0^12", true},
        Case{"Color^0^0^128", false}, Case{"Color^0^0^40000", false}, Case{"Line^1^1^2^2^0^0^0", false},
        Case{"Line^1^1^2", false}, Case{"Line^1^1^2^2^0^0^0^0.1^", true}, Case{"Rect^1^1^2^2^0^0^0^x", false},
        Case{"FillRect^1^1^2^2^0^0^0", false}, Case{"RoundRect^1^1^2^1^0.1^x^0^0^0", false},
        Case{"FillRoundRect^1^1^2^1^0.1^0.1^0^0^0", false}, Case{"Image^logo.png^1^1^1^0.5", false},
        Case{"Image^missing.png^1^1^1^0.5", false}, Case{"Image^../logo.png^1^1^1^0.5", false},
        Case{"Image^notapicture.png^1^1^1^0.5", false}, Case{"Image^logo.png^1^1^1", false},
        Case{"BarCode^TSR-1024^1^1^0^0.5", false}, Case{"BarCode^TSR_1024^1^1^0^0.5", true},
        Case{"BarCode^A*B^1^1^0^0.5", true}, Case{"BarCode^TSR^1^1^0^x", false},
        Case{"2D^1^1^2^1^0^-1^0^0^0^Pay^INV 1", false}, Case{"2D^1^1^2^1^0^-1^0^0^0^Pay^", false},
        Case{"2D^1^1^2^1^1^0^0^0^3^Pay^xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", false},
        Case{"2D^1^1^2^1^0^-1^0^0^0^Pay^\xCE\xA9", false}, Case{"PDFReport^attachment.pdf", false},
        Case{"Txt^Total^1^1", true}, Case{"Anything^1", true}, Case{"PageBreak^", true}));

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

// Lines after an end marker are never drawn, up to the next page break:
// the checker says nothing of them, and goes on with the next page.
TEST(CheckVersusDrawing, LinesAfterAnEndMarkerAreNotChecked) {
    const std::string report = "Text^a^1^1\r\n-1\r\nText^x^one^1\r\nImage^missing.png^1^1^1^1\r\nPageBreak\r\nText^y^one^1";
    const CheckResult found = CheckReportText(report, Folder());
    ASSERT_EQ(found.errors, 1) << (found.findings.empty() ? "" : found.findings[0].message);
    EXPECT_EQ(found.findings.at(0).line, 6);
    TesseraCtrl control;
    control.LoadReportText(report, Folder());
    EXPECT_NO_THROW(control.DrawPage(1));
}

}  // namespace
}  // namespace tessera
