// The BarCode (Code 39) and 2D (PDF417) commands. Both draw with
// device-context operations on the target's context: the screen picture, the
// printer, or, while a PDF is made, the writer's current page, which the
// writer offers as a device context of its own resolution (so the symbols
// land in the PDF and not on the screen).

#include "components/pdf417/anx417.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/barcode/barcode39.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/device_context_handles.h"

namespace tessera {
namespace {

using automation::AutomationError;
using automation::RoundToInt32;
using automation::Variant;

constexpr uint32_t kLeftBottom = gdi::kTaLeft | gdi::kTaBottom;  // 8
constexpr double kCaptionLift = 0.03;                            // inches between caption and symbol

// Where a barcode goes and at how many pixels per inch.
struct Target {
    gdi::DeviceContext* dc;
    double xResolution;
    double yResolution;
};

// The writer's current page as a device context.
Target WriterPage(automation::Dispatch& writer) {
    std::vector<Variant> none;
    const Variant handle = writer.Invoke(kvrpdf::KVRPDF::kGetPageDC, none);
    gdi::DeviceContext* dc = gdi::DeviceContextFromHandle(static_cast<uint32_t>(handle.ToInt32()));
    if (dc == nullptr) throw AutomationError::InvalidCall();
    return {dc, static_cast<double>(dc->GetDeviceCaps(gdi::kLogPixelsX)),
            static_cast<double>(dc->GetDeviceCaps(gdi::kLogPixelsY))};
}

// The context of the active target: the writer's page while making a PDF,
// the printer while printing, else the screen.
Target ChooseTarget(int16_t isMakingPDF, int16_t isPrinting, automation::Dispatch* writer,
                    gdi::DeviceContext* printer, forms::PictureBox& screen, int16_t xResolution,
                    int16_t yResolution) {
    if (isMakingPDF == 1) {
        if (writer == nullptr) throw AutomationError::CantCreateObject();
        return WriterPage(*writer);
    }
    if (isPrinting == 1) {
        if (printer == nullptr) throw AutomationError::InvalidCall();
        return {printer, static_cast<double>(xResolution), static_cast<double>(yResolution)};
    }
    // The screen's context only when the screen is drawn on.
    return {&screen.DeviceContext(), static_cast<double>(xResolution), static_cast<double>(yResolution)};
}

void Put(automation::Dispatch& control, automation::DispId id, Variant value) {
    Variant args[] = {std::move(value)};
    control.Invoke(id, args);
}

}  // namespace

void TesseraCtrl::BarCode(Fields& fields) {
    render::RequireFields(fields, 6);
    const double left = render::ReadReal(fields, 2);
    const double top = render::ReadReal(fields, 3);
    const double height = render::ReadReal(fields, 5);

    const Target target = ChooseTarget(m_isMakingPDF, m_isPrinting, pdf.get(), m_printerDC.get(),
                                       *ScreenDisplay, m_xResolution, m_yResolution);
    int32_t x = RoundToInt32(left * target.xResolution);
    const int32_t y = RoundToInt32(top * target.yResolution);
    const int32_t h = RoundToInt32(height * target.yResolution);
    const int16_t resolution = automation::RoundToInt16(target.xResolution);
    mBarcode39::DrawCode39(*target.dc, fields[1], x, y, h, resolution, true);
}

void TesseraCtrl::TwoD(Fields& fields) {
    render::RequireFields(fields, 12);
    const double left = render::ReadReal(fields, 1);
    const double top = render::ReadReal(fields, 2);
    const double width = render::ReadReal(fields, 3);
    const double height = render::ReadReal(fields, 4);
    const int16_t columns = render::ReadWhole(fields, 5);
    const int16_t level = render::ReadWhole(fields, 6);
    const int16_t showCapacity = render::ReadWhole(fields, 7);
    const int16_t truncated = render::ReadWhole(fields, 8);
    const int16_t rows = render::ReadWhole(fields, 9);
    const std::string caption = UnescapeText(fields[10]);

    if (!bc) throw AutomationError::CantCreateObject();
    automation::Dispatch& control = *bc;
    Put(control, anx417::Anx417::kTruncated, Variant(truncated));
    Put(control, anx417::Anx417::kColumns, Variant(columns));
    Put(control, anx417::Anx417::kErrorLevel, Variant(level));
    Put(control, anx417::Anx417::kData, Variant(UnescapeText(fields[11])));
    Put(control, anx417::Anx417::kRows, Variant(rows));

    const Target target = ChooseTarget(m_isMakingPDF, m_isPrinting, pdf.get(), m_printerDC.get(),
                                       *ScreenDisplay, m_xResolution, m_yResolution);
    const double x0 = left * target.xResolution;
    const double y0 = top * target.yResolution;
    const double x1 = x0 + width * target.xResolution;
    const double y1 = y0 + height * target.yResolution;
    const double yc = y0 - kCaptionLift * target.yResolution;
    const int32_t px0 = RoundToInt32(x0), py0 = RoundToInt32(y0), px1 = RoundToInt32(x1), py1 = RoundToInt32(y1);
    const int32_t pyc = RoundToInt32(yc);

    gdi::DeviceContext& dc = *target.dc;
    dc.SetBkMode(gdi::kTransparent);
    dc.SetTextAlign(kLeftBottom);
    dc.TextOut(px0, pyc, caption);
    Variant args[] = {Variant(static_cast<int32_t>(gdi::HandleOfDeviceContext(dc))), Variant(px0), Variant(py0),
                      Variant(px1), Variant(py1)};
    control.Invoke(anx417::Anx417::kDraw, args);

    if (showCapacity == 1) {
        std::vector<Variant> none;
        const int16_t capacity = control.Invoke(anx417::Anx417::kCapacity, none).ToInt16();
        forms::ShowMessageBox("Capacity = " + automation::NumberToText(static_cast<int32_t>(capacity)));
    }
}

}  // namespace tessera
