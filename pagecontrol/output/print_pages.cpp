// Printing: every page of the report into one job on the queue the user
// picks in the host's print dialog, drawn at the printer's resolution.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "pagecontrol/document/frm_transfer_control.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"
#include "platform/forms/message_queue.h"
#include "platform/forms/progress.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"
#include "platform/printing/print_error.h"
#include "platform/printing/printer.h"
#include "platform/printing/printer_dc.h"

namespace tessera {
namespace {

constexpr const char* kJobName = "Corvane Online";

// The drawing state a new printer context had, put back before it goes.
struct SavedPrinterState {
    gdi::Handle font, brush, pen, palette;
    int bkMode = gdi::kOpaque;
    gdi::ColorRef textColor = 0;
};

// Notes what a context has before pages are drawn on it, and sets it up
// for them: transparent text backgrounds, black text.
SavedPrinterState PrepareForPages(gdi::DeviceContext& dc) {
    SavedPrinterState saved{dc.GetCurrentObject(gdi::ObjectKind::Font), dc.GetCurrentObject(gdi::ObjectKind::Brush),
                            dc.GetCurrentObject(gdi::ObjectKind::Pen), dc.GetCurrentObject(gdi::ObjectKind::Palette)};
    saved.bkMode = dc.SetBkMode(gdi::kTransparent);
    saved.textColor = dc.SetTextColor(gdi::Rgb(0, 0, 0));
    return saved;
}

// Puts the context's own objects back and deletes what the pages left
// selected in their place.
void Restore(gdi::DeviceContext& dc, const SavedPrinterState& saved) {
    dc.SetBkMode(saved.bkMode);
    dc.SetTextColor(saved.textColor);
    for (gdi::Handle own : {saved.font, saved.brush, saved.pen, saved.palette}) gdi::Replace(dc, own);
}

}  // namespace

void TesseraCtrl::PrintPages() {
    if (m_loadedAsPDF == 1) {
        m_completedPrinting = 1;
        return;
    }
    m_isPrinting = 1;
    m_completedPrinting = 0;
    ForgetFailure();
    printing::ClearLastPrintError();

    // Held here as well as in m_printerDC: a second run started from a pumped
    // message replaces the member, never this run's job.
    std::shared_ptr<printing::PrinterDC> printer;
    std::optional<SavedPrinterState> saved;
    try {
        std::shared_ptr<automation::Dispatch> util = frmTransferControl::Default()->utilControl;
        const std::string printerName = util->Invoke(frmTransferControl::kShowPrinter, {}).ToString();
        if (!printerName.empty()) {
            std::optional<printing::DevMode> devMode;
            if (auto opened = printing::Printer::Open(printerName)) devMode = opened->DefaultDevMode();

            const int16_t copies = util->Invoke(frmTransferControl::kGetNumberOfCopies, {}).ToInt16();
            // A queue that could not be opened left no settings to print with.
            if (!devMode) throw automation::AutomationError::SubscriptOutOfRange();
            // 1 keeps the queue's own default.
            if (copies != 1) devMode->copies = copies;

            printer = printing::PrinterDC::Create(printerName, *devMode);
            if (!printer) throw automation::AutomationError::InvalidCall();
            m_printerDC = printer->SharedContext();
            gdi::DeviceContext& dc = printer->Context();

            saved = PrepareForPages(dc);

            if (m_debug == 1) forms::ShowMessageBox("Getting printer Caps...", "Debug");
            m_xResolution = static_cast<int16_t>(dc.GetDeviceCaps(gdi::kLogPixelsX));
            m_yResolution = static_cast<int16_t>(dc.GetDeviceCaps(gdi::kLogPixelsY));
            if (m_debug == 1) {
                forms::ShowMessageBox("XResolution = " + automation::NumberToText(static_cast<int32_t>(m_xResolution)) +
                                          "   YResolution = " +
                                          automation::NumberToText(static_cast<int32_t>(m_yResolution)),
                                      "Debug");
            }

            for (const std::string& option : m_printOptions) {
                if (!printer->AddJobOption(option)) {
                    printing::SetLastPrintError("not a job option: " + option, printing::kCupsOrigin);
                    throw automation::AutomationError::InvalidCall();
                }
            }
            if (!printer->StartDoc(m_printTitle.empty() ? kJobName : m_printTitle)) {
                throw automation::AutomationError::InvalidCall();
            }
            DrawPageRun(ChosenPages(), [&printer] { return printer->StartPage(); },
                        [&printer] { return printer->EndPage(); });
            if (!printer->EndDoc()) throw automation::AutomationError::InvalidCall();

            Restore(dc, *saved);
            if (m_printerDC == printer->SharedContext()) m_printerDC.reset();
            printer.reset();
            m_completedPrinting = 1;
        } else if (!printing::LastPrintError().empty()) {
            // The dialog found no printer to offer: the host's reason why.
            ReportFailure failure;
            failure.reason = printing::LastPrintError();
            failure.origin = printing::LastPrintErrorOrigin();
            NoteFailure(std::move(failure));
        }
    } catch (const std::exception& e) {
        // Nothing half printed: the job goes, and the context with its objects.
        // The run reports nothing to its caller; hosts read the failure.
        const auto* error = dynamic_cast<const automation::AutomationError*>(&e);
        if (error != nullptr && !printing::LastPrintError().empty()) {
            ReportFailure failure = FailureOfCall(*error);
            failure.reason = printing::LastPrintError();
            failure.origin = printing::LastPrintErrorOrigin();
            NoteFailure(std::move(failure));
        } else if (error != nullptr) {
            NoteFailure(*error);
        } else {
            NoteFailure(FailureOfCall(automation::AutomationError(51, std::string("Internal error (") + e.what() + ")")));
        }
        if (printer) {
            printer->Abort();
            if (saved) Restore(printer->Context(), *saved);
            if (m_printerDC == printer->SharedContext()) m_printerDC.reset();
            printer.reset();
        }
    }

    m_isPrinting = 0;
    m_xResolution = 72;
    m_yResolution = 72;
    ClearImageCache();
}

void TesseraCtrl::DrawPageRun(const std::vector<int32_t>& pages, const std::function<bool()>& startPage,
                              const std::function<bool()>& endPage) {
    const int64_t total = static_cast<int64_t>(pages.size());
    for (int64_t i = 0; i < total; ++i) {
        forms::PumpPending();
        startPage();
        DrawPage(static_cast<int16_t>(pages[static_cast<size_t>(i)]));
        if (!endPage()) throw automation::AutomationError::InvalidCall();
        // The host's bar only: the control shows no meter while printing.
        forms::ReportProgress({i + 1, 0, total, {}});
        forms::PumpPending();
    }
}

void TesseraCtrl::DrawPagesOn(const std::shared_ptr<gdi::DeviceContext>& dc, const std::vector<int32_t>& pages) {
    if (!dc) throw automation::AutomationError::InvalidCall();
    m_isPrinting = 1;
    m_printerDC = dc;
    const SavedPrinterState saved = PrepareForPages(*dc);
    m_xResolution = static_cast<int16_t>(dc->GetDeviceCaps(gdi::kLogPixelsX));
    m_yResolution = static_cast<int16_t>(dc->GetDeviceCaps(gdi::kLogPixelsY));
    // Put back on every way out, as a print run's clean-up step does.
    auto finish = [&] {
        Restore(*dc, saved);
        if (m_printerDC == dc) m_printerDC.reset();
        m_isPrinting = 0;
        m_xResolution = 72;
        m_yResolution = 72;
    };
    try {
        DrawPageRun(pages, [] { return true; }, [&dc] { return dc->EndPage(); });
    } catch (...) {
        finish();
        try {
            ClearImageCache();
        } catch (const automation::AutomationError&) {
            // The drawing failure is the one to report.
        }
        throw;
    }
    finish();
    ClearImageCache();
}

}  // namespace tessera
