// An attachment's arrival: a transfer that failed part-way (a server that
// closed early or stalled, an endless answer) leaves a file that the PDF
// library would repair and merge as if whole, its last pages lost without a
// word. Such a file is refused here, with the failure named.

#include <optional>

#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/internet/http_status.h"

namespace tessera {

bool TesseraCtrl::ReceiveAttachment(PageReader& reader, const std::string& url) {
    try {
        std::optional<automation::AutomationError> failure;
        const int32_t status = reader.DownloadCheckedFile(url, m_pdfPartFile, m_httpUserAgent, "PDF", failure);
        if (internet::IsFailureStatus(status)) {
            // The server's error page is no attachment: the box names the status.
            MergeFailed(53, "File not found: the attachment " + url + " answered " + internet::DescribeStatus(status),
                        m_pdfPartFile);
            return false;
        }
        if (failure) {
            MergeFailed(failure->Number(), failure->Description() + " (attachment " + url + ")", m_pdfPartFile);
            return false;
        }
        return true;
    } catch (const automation::AutomationError& e) {
        MergeFailed(e.Number(), e.Description(), m_pdfPartFile);
        return false;
    } catch (const std::bad_alloc&) {
        MergeFailed(7, "Out of memory", m_pdfPartFile);
        return false;
    }
}

}  // namespace tessera
