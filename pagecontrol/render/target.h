#pragma once
// The targets a command draws on, named in one place. Two mode flags of the
// control choose them: the PDF writer while a PDF is made (in inches), the
// printer's device context while printing, the screen picture when neither
// is set (both in device pixels). Every handler asks in the same order,
// writer, screen, printer, and converts its fields before it asks.
//
// Commands that draw with device-context operations wherever they go (the
// barcodes, a local picture in a PDF) draw on a PixelTarget: the screen's or
// the printer's context, or the writer's current page lent as one.

#include <cstdint>
#include <memory>

#include "platform/automation/dispatch.h"
#include "platform/gdi/device_context.h"

namespace tessera::render {

class Targets {
public:
    Targets(int16_t isMakingPDF, int16_t isPrinting) : m_isMakingPDF(isMakingPDF), m_isPrinting(isPrinting) {}

    bool Writer() const { return m_isMakingPDF == 1; }
    bool Screen() const { return m_isPrinting == 0 && m_isMakingPDF == 0; }
    bool Printer() const { return m_isPrinting == 1; }
    // The Font command keeps the screen's font while a PDF is made: its
    // screen step runs whenever nothing is printed.
    bool ScreenFont() const { return m_isPrinting == 0; }

private:
    int16_t m_isMakingPDF;
    int16_t m_isPrinting;
};

// The printer's context of a print run; 5 when a handler finds none (a
// printing flag set without a run).
gdi::DeviceContext& PrinterContext(const std::shared_ptr<gdi::DeviceContext>& printerDC);

// A device context to draw on in its pixels, and its pixels per inch.
struct PixelTarget {
    gdi::DeviceContext& dc;
    double xResolution;
    double yResolution;
};

// The writer's current page as a device context (its id 15, GetPageDC), at
// the resolution the writer lends it with; 5 when the writer has no page.
PixelTarget WriterPage(automation::Dispatch& writer);

}  // namespace tessera::render
