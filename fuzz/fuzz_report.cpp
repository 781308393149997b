// A report text through loading, indexing and DrawPage of every page on
// the three targets: the screen, the printer (a PDF stream at printer
// resolution, no spooler) and the PDF writer. Downloads reach no network.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/gdi/device_context.h"
#include "tests/render/render_access.h"

namespace {

using tessera::Access;

// Pages drawn per target: enough for page breaks and state carried over.
constexpr int kMostPages = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tessera::TesseraCtrl control;
        control.SetIsFission(1);
        Access::Reader(control).LoadText(text);
        Access::Reader(control).IndexPages();
        const int pages = std::min<int>(control.NumberOfPages(), kMostPages);
        for (int page = 1; page <= pages; ++page) {
            try {
                control.DrawPage(static_cast<int16_t>(page));
            } catch (const automation::AutomationError&) {
            }
        }

        std::shared_ptr<gdi::DeviceContext> printer = gdi::DeviceContext::CreateDocumentStream(
            [](const unsigned char*, size_t) { return true; }, 300, 300, 8.5, 11);
        Access::PrinterDC(control) = printer;
        Access::IsPrinting(control) = 1;
        Access::XResolution(control) = 300;
        Access::YResolution(control) = 300;
        for (int page = 1; page <= pages; ++page) {
            try {
                control.DrawPage(static_cast<int16_t>(page));
            } catch (const automation::AutomationError&) {
            }
            printer->EndPage();
        }
        printer->EndDoc();
        Access::IsPrinting(control) = 0;
        Access::PrinterDC(control).reset();

        if (control.NumberOfPages() <= kMostPages) control.MakePDF();
    } catch (const automation::AutomationError&) {
    }
    return 0;
}
