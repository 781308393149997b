#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/line_values.h"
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

void TesseraCtrl::Text(render::LineValues& line) {
    std::string& text = line.Text("text");
    const double inchesX = line.Real("x");
    const double inchesY = line.Real("y");
    const double x = inchesX * m_xResolution;
    const double y = inchesY * m_yResolution;
    const int16_t alignment = line.Has("align") ? line.Whole("align") : kDefaultAlignment;

    const render::Targets on = Targets();
    if (on.Writer()) {
        // The alignment goes along, so the PDF puts the text where the
        // printer does. The text moves to the writer unless a printer draws it too.
        automation::Variant written = on.Printer() ? automation::Variant(text) : automation::Variant(std::move(text));
        automation::Variant args[] = {std::move(written), automation::Variant(inchesX),
                                      automation::Variant(inchesY), automation::Variant(alignment)};
        Writer().Invoke(kvrpdf::KVRPDF::kWriteAlignedText, args);
    }
    if (on.Screen()) WriteOn(ScreenDisplay->DeviceContext(), alignment, x, y, text);
    if (on.Printer()) WriteOn(PrinterContext(), alignment, x, y, text);
}

}  // namespace tessera
