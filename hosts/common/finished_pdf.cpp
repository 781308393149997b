/*
 * Picks the PDF to hand over: the control's main PDF as it is when it already holds the document
 * info, otherwise a copy rewritten with title and author in the process temporary folder, which
 * the returned object owns and deletes.
 */
#include "hosts/common/finished_pdf.h"

#include <system_error>

#include "components/pdfmerge/document_info.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/files/temp_folder.h"

namespace cli {

FinishedPdf::~FinishedPdf() {
    std::error_code ignored;
    if (m_ownFile) std::filesystem::remove(file, ignored);
}

FinishedPdf FinishPdf(tessera::TesseraCtrl& control, const std::string& title, const std::string& author) {
    const std::string main = control.GetPDFMain();
    std::error_code ec;
    // A missing or non-regular file, or a failed check, gives an empty path and the reason.
    if (main.empty() || !std::filesystem::is_regular_file(main, ec)) return {{}, "the report made no PDF file"};
    if (control.PdfHoldsDocumentInfo()) return {main, {}};
    const std::filesystem::path described = files::ProcessTempFolder() / "described.pdf";
    const std::string why = pdfmerge::WriteWithDocumentInfo(main, described, title, author);
    if (!why.empty()) {
        std::filesystem::remove(described, ec);
        return {{}, why};
    }
    return {described, {}, true};
}

}  // namespace cli
