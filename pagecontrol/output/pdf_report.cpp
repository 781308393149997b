// The PDFReport command: closes the part written so far, appends it, then
// downloads the attachment the line names and appends that.

#include <string>

#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/output/notice.h"
#include "platform/automation/conversions.h"
#include "platform/internet/http_status.h"
#include "platform/forms/message_queue.h"

namespace tessera {

void TesseraCtrl::PDFReport(Fields& fields) {
    // Only a PDF run has a main file to append to; shown or printed, the
    // line draws nothing and fetches nothing.
    if (m_isMakingPDF != 1) return;
    const std::string url = fields.at(1);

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
    const int32_t status = reader->DownloadFile(url, m_pdfPartFile, m_httpUserAgent);
    erase();

    if (internet::IsFailureStatus(status)) {
        // The server's error page is no attachment: skipped with the merge
        // error box, which names the attachment and the status.
        MergeFailed(53, "File not found: the attachment " + url + " answered " + internet::DescribeStatus(status),
                    m_pdfPartFile);
    } else {
        show("Merging PDF Attachment");
        MergeParts(m_pdfMainFile, m_pdfPartFile);
        erase();
    }

    m_pdfPartPending = 1;
}

void TesseraCtrl::ClosePdfPart() {
    Writer().Invoke(kvrpdf::KVRPDF::kCloseDocument, {});
    m_pdfPartPending = 1;
    // A part opened by a line that drew nothing (a Font line before an
    // attachment) would only add a blank page.
    if (m_pdfPartUsed) {
        MergeParts(m_pdfMainFile, m_pdfPartFile, true);
    } else {
        DeleteFileQuietly(m_pdfPartFile);
    }
    m_pdfPartUsed = false;
}

}  // namespace tessera
