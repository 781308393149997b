#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"

namespace tessera {
namespace {

using automation::Variant;

constexpr int32_t kBold = 700;
constexpr uint8_t kProofQuality = 2;
constexpr uint8_t kModernDefaultPitch = 0x30;

}  // namespace

void TesseraCtrl::GetCurrentLogFont(gdi::DeviceContext& dc, gdi::LogFont& record) {
    // Read straight from the context: swapping a stock font in and back out
    // gives the same record but realises the font twice more, and every Font
    // line of every page comes here.
    record = dc.GetCurrentFontDescription();
}

void TesseraCtrl::FitAndSelectFont(gdi::DeviceContext& dc, double h, int32_t escapement, int32_t weight,
                                   const std::string& faceName) {
    gdi::LogFont wanted;
    wanted.width = 0;
    wanted.escapement = escapement;
    wanted.orientation = 0;
    wanted.weight = weight;
    wanted.charSet = 0;
    wanted.quality = kProofQuality;
    wanted.pitchAndFamily = kModernDefaultPitch;
    wanted.faceName = faceName;

    double t = h;
    for (;;) {
        wanted.height = automation::RoundToInt32(t);
        gdi::Handle font = gdi::CreateFontIndirect(wanted);
        if (!font) return;  // the font selected before stays
        // The surface's own start-up font stays; stock fonts are never deleted.
        gdi::Replace(dc, font, m_savedFont);
        gdi::LogFont selected;
        GetCurrentLogFont(dc, selected);
        if (selected.height <= h) return;
        t -= 0.5;
    }
}

void TesseraCtrl::Font(render::LineValues& line) {
    const std::string& face = line.Text("face");
    const int16_t size = line.Whole("size");
    const double angle = line.Has("angle") ? line.Real("angle") : 0.0;
    const int32_t weight = line.IsOn("bold") ? kBold : 0;
    const int32_t escapement = automation::RoundToInt32(angle * 10);
    // The writer reads the bold field as a number; elsewhere any text will do.
    const render::Targets on = Targets();
    int16_t boldFlag = 0;
    float writerAngle = 0;
    if (on.Writer()) {
        boldFlag = line.Whole("bold");
        writerAngle = automation::ToSingle(angle);
    }
    std::string screenFace = face;
    if (screenFace == "Courier" && on.Screen()) screenFace = "Courier New";

    if (on.Writer()) {
        Variant args[] = {Variant(face), Variant(boldFlag), Variant(static_cast<int32_t>(size)),
                          Variant(writerAngle)};
        Writer().Invoke(kvrpdf::KVRPDF::kSelectFont, args);
    }
    if (on.ScreenFont()) {
        const double h = (m_yResolution / 72.0) * size;
        FitAndSelectFont(ScreenDisplay->DeviceContext(), h, escapement, weight, screenFace);
    }
    if (on.Printer()) {
        // Printed text comes out half a point smaller than asked.
        const double h = (m_yResolution / 72.0) * (size - 0.5);
        FitAndSelectFont(PrinterContext(), h, escapement, weight, face);
    }
}

void TesseraCtrl::Color(render::LineValues& line) {
    const int16_t red = line.Whole("red");
    const int16_t green = line.Whole("green");
    const int16_t blue = line.Whole("blue");
    const gdi::ColorRef color = gdi::Rgb(red, green, blue);

    const render::Targets on = Targets();
    if (on.Writer()) {
        Variant args[] = {Variant(red), Variant(green), Variant(blue)};
        Writer().Invoke(kvrpdf::KVRPDF::kSelectColor, args);
    }
    if (on.Screen()) ScreenDisplay->SetForeColor(color);
    if (on.Printer()) {
        gdi::DeviceContext& dc = PrinterContext();
        gdi::Replace(dc, gdi::CreateSolidBrush(color));
        gdi::Replace(dc, gdi::CreatePen(gdi::kPenSolid, 1, color));
        dc.SetTextColor(color);
    }
}

}  // namespace tessera
