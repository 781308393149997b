#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/gdi/gdi_objects.h"

namespace tessera {
namespace {

using automation::AutomationError;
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
        gdi::Handle replaced = dc.SelectObject(font);
        // The surface's own start-up font stays; stock fonts are never deleted.
        if (replaced && replaced != m_savedFont) gdi::DeleteObject(replaced);
        gdi::LogFont selected;
        GetCurrentLogFont(dc, selected);
        if (selected.height <= h) return;
        t -= 0.5;
    }
}

void TesseraCtrl::Font(Fields& fields) {
    render::RequireFields(fields, 4);
    const int16_t size = render::ReadWhole(fields, 3);
    const double angle = render::HasOptional(fields, 4) ? render::ReadReal(fields, 4) : 0.0;
    const int32_t weight = fields[2] == "1" ? kBold : 0;
    const int32_t escapement = automation::RoundToInt32(angle * 10);
    // The writer reads the bold field as a number; elsewhere any text will do.
    int16_t boldFlag = 0;
    float writerAngle = 0;
    if (m_isMakingPDF == 1) {
        boldFlag = render::ReadWhole(fields, 2);
        writerAngle = automation::ToSingle(angle);
    }
    std::string screenFace = fields[1];
    if (screenFace == "Courier" && m_isPrinting == 0 && m_isMakingPDF == 0) screenFace = "Courier New";

    if (m_isMakingPDF == 1) {
        Variant args[] = {Variant(fields[1]), Variant(boldFlag), Variant(static_cast<int32_t>(size)),
                          Variant(writerAngle)};
        Writer().Invoke(kvrpdf::KVRPDF::kSelectFont, args);
    }
    if (m_isPrinting == 0) {
        const double h = (m_yResolution / 72.0) * size;
        FitAndSelectFont(ScreenDisplay->DeviceContext(), h, escapement, weight, screenFace);
    }
    if (m_isPrinting == 1) {
        if (!m_printerDC) throw AutomationError::InvalidCall();
        // Printed text comes out half a point smaller than asked.
        const double h = (m_yResolution / 72.0) * (size - 0.5);
        FitAndSelectFont(*m_printerDC, h, escapement, weight, fields[1]);
    }
}

void TesseraCtrl::Color(Fields& fields) {
    render::RequireFields(fields, 4);
    const int16_t red = render::ReadWhole(fields, 1);
    const int16_t green = render::ReadWhole(fields, 2);
    const int16_t blue = render::ReadWhole(fields, 3);
    const gdi::ColorRef color = gdi::Rgb(red, green, blue);

    if (m_isMakingPDF == 1) {
        Variant args[] = {Variant(red), Variant(green), Variant(blue)};
        Writer().Invoke(kvrpdf::KVRPDF::kSelectColor, args);
    }
    if (m_isPrinting == 0 && m_isMakingPDF == 0) {
        ScreenDisplay->SetForeColor(color);
    }
    if (m_isPrinting == 1) {
        if (!m_printerDC) throw AutomationError::InvalidCall();
        gdi::DeviceContext& dc = *m_printerDC;
        gdi::DeleteObject(dc.SelectObject(gdi::CreateSolidBrush(color)));
        gdi::DeleteObject(dc.SelectObject(gdi::CreatePen(gdi::kPenSolid, 1, color)));
        dc.SetTextColor(color);
    }
}

}  // namespace tessera
