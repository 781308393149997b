/*
 * Resolves the drawing targets and device contexts the command handlers use. Targets is built from
 * the control's two mode flags. PrinterContext fails with error 5 when no print run left a
 * context. PixelTargetNow takes the writer's page first, then the printer, otherwise the screen,
 * each with its pixels per inch.
 */
#include "pagecontrol/render/target.h"

#include <vector>

#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/gdi/device_context_handles.h"

namespace tessera {
namespace render {

gdi::DeviceContext& PrinterContext(const std::shared_ptr<gdi::DeviceContext>& printerDC) {
    if (!printerDC) throw automation::AutomationError::InvalidCall();
    return *printerDC;
}

PixelTarget WriterPage(automation::Dispatch& writer) {
    std::vector<automation::Variant> none;
    const automation::Variant handle = writer.Invoke(kvrpdf::KVRPDF::kGetPageDC, none);
    // The writer returns its page context as a number; a number that maps to no context means
    // there is no page, and it fails with 5 like a missing printer.
    gdi::DeviceContext* dc = gdi::DeviceContextFromHandle(static_cast<uint32_t>(handle.ToInt32()));
    if (dc == nullptr) throw automation::AutomationError::InvalidCall();
    return {*dc, static_cast<double>(dc->GetDeviceCaps(gdi::kLogPixelsX)),
            static_cast<double>(dc->GetDeviceCaps(gdi::kLogPixelsY))};
}

}  // namespace render

render::Targets TesseraCtrl::Targets() const { return {m_isMakingPDF, m_isPrinting}; }

gdi::DeviceContext& TesseraCtrl::PrinterContext() { return render::PrinterContext(m_printerDC); }

render::PixelTarget TesseraCtrl::PixelTargetNow() {
    const render::Targets on = Targets();
    if (on.Writer()) return render::WriterPage(Writer());
    // The printer and the screen use the control's own resolutions, while the writer page reports
    // its own through GetDeviceCaps.
    if (on.Printer()) return {PrinterContext(), static_cast<double>(m_xResolution), static_cast<double>(m_yResolution)};
    return {ScreenDisplay->DeviceContext(), static_cast<double>(m_xResolution), static_cast<double>(m_yResolution)};
}

}  // namespace tessera
