#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/field_readers.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"

namespace tessera {
namespace {

using automation::AutomationError;

constexpr int16_t kDefaultAlignment = 8;  // bottom-left of the cell on the point

void WriteOn(gdi::DeviceContext& dc, int16_t alignment, double x, double y, const std::string& text) {
    dc.SetBkMode(gdi::kTransparent);
    dc.SetTextAlign(static_cast<uint32_t>(static_cast<int32_t>(alignment)));
    dc.TextOut(automation::RoundToInt32(x), automation::RoundToInt32(y), text);
}

}  // namespace

void TesseraCtrl::Text(Fields& fields) {
    // Most text holds no escape: it stays where it is, uncopied.
    if (render::FieldText(fields, 1).find('%') != std::string::npos) fields[1] = UnescapeText(fields[1]);
    const double inchesX = render::ReadReal(fields, 2);
    const double inchesY = render::ReadReal(fields, 3);
    const double x = inchesX * m_xResolution;
    const double y = inchesY * m_yResolution;
    int16_t alignment = kDefaultAlignment;
    if (render::HasOptional(fields, 4)) alignment = render::ReadWhole(fields, 4);

    const render::Targets on = Targets();
    if (on.Writer()) {
        // The alignment goes along, so the PDF puts the text where the
        // printer does. The text moves to the writer unless a printer draws it too.
        automation::Variant text =
            on.Printer() ? automation::Variant(fields[1]) : automation::Variant(std::move(fields[1]));
        automation::Variant args[] = {std::move(text), automation::Variant(inchesX),
                                      automation::Variant(inchesY), automation::Variant(alignment)};
        Writer().Invoke(kvrpdf::KVRPDF::kWriteAlignedText, args);
    }
    if (on.Screen()) WriteOn(ScreenDisplay->DeviceContext(), alignment, x, y, fields[1]);
    if (on.Printer()) WriteOn(PrinterContext(), alignment, x, y, fields[1]);
}

}  // namespace tessera
