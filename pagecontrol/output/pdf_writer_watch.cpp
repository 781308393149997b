/*
 * Passes each writer call on and counts the ones that add to the open document.
 */
#include "pagecontrol/output/pdf_writer_watch.h"

#include "components/pdfwriter/kvrpdf.h"

namespace tessera {

bool AddsToDocument(automation::DispId operation) {
    using kvrpdf::KVRPDF;
    switch (operation) {
        case KVRPDF::kOpenDocument:
        case KVRPDF::kCloseDocument:
        case KVRPDF::kSelectFont:
        case KVRPDF::kSelectColor:
        case KVRPDF::kGetTempFolder:
            return false;
        default:
            return true;
    }
}

automation::Variant PdfWriterWatch::Invoke(automation::DispId id, automation::Arguments args) {
    automation::Variant result = m_writer->Invoke(id, args);
    // Counted only after the writer's call returns, so a call that throws adds nothing to the
    // count.
    if (AddsToDocument(id)) ++m_additions;
    return result;
}

}  // namespace tessera
