// The PDFReport command: closes the part written so far, appends it, then
// downloads the attachment the line names and appends that.

#include <string>

#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/output/notice.h"
#include "pagecontrol/render/line_values.h"
#include "platform/automation/conversions.h"
#include "platform/internet/http_status.h"
#include "platform/forms/message_queue.h"

namespace tessera {

void TesseraCtrl::PDFReport(render::LineValues& line) {
    // Only a PDF run has a main file to append to; shown or printed, the
    // line draws nothing and fetches nothing.
    if (m_isMakingPDF != 1) return;
    const std::string url = line.Text("url");

    if (m_pdfPartPending == 0) ClosePdfPart();

    gdi::DeviceContext& dc = ScreenDisplay->DeviceContext();
    const int32_t x = automation::RoundToInt32(4.0 * m_xResolution);
    const int32_t y = automation::RoundToInt32(2.0 * m_yResolution);
    auto show = [&](const std::string& notice) {
        SelectNoticeFont(dc, m_savedFont);
        WriteNotice(dc, x, y, notice);
        ScreenDisplay->Refresh();
        forms::PumpPending();
    };
    auto erase = [&] {
        const int32_t top = automation::RoundToInt32(1.5 * m_yResolution);
        ScreenDisplay->FillBox(0, static_cast<float>(top), 8.0f * m_xResolution,
                               static_cast<float>(top) + m_yResolution, 0xffffff);
        ScreenDisplay->Refresh();
        forms::PumpPending();
    };

    show("Downloading PDF Attachment");
    // A pumped message may have released the reader: keep it for the call.
    std::shared_ptr<PageReader> reader = m_pageReader;
    // An address that is no web address is skipped as a failed download is.
    const std::optional<render::FieldError>& refused = line.Pending();
    if (refused) MergeFailed(*refused, m_pdfPartFile);
    const bool arrived = !refused && ReceiveAttachment(*reader, url);
    erase();

    if (arrived) {
        show("Merging PDF Attachment");
        MergeParts(m_pdfMainFile, m_pdfPartFile);
        erase();
    }

    m_pdfPartPending = 1;
    m_pdfPageAttachment = m_pdfWatch.Additions();
}

void TesseraCtrl::ClosePdfPart() {
    Writer().Invoke(kvrpdf::KVRPDF::kCloseDocument, {});
    m_pdfPartPending = 1;
    // A part opened by a line that added nothing (a Font line before an
    // attachment) would only add a blank page.
    if (PdfPartHasContent()) {
        MergeParts(m_pdfMainFile, m_pdfPartFile, true);
    } else {
        DeleteFileQuietly(m_pdfPartFile);
    }
}

bool TesseraCtrl::PdfPartHasContent() const { return m_pdfWatch.Additions() != m_pdfPartStart; }

bool TesseraCtrl::PdfPageIsAttachmentOnly() const {
    return m_pdfPageAttachment == m_pdfWatch.Additions();
}

}  // namespace tessera
