// An attachment's arrival: a transfer that failed part-way (a server that
// closed early or stalled, an endless answer) leaves a file that the PDF
// library would repair and merge as if whole, its last pages lost without a
// word. Such a file is refused here, with the failure named.

#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"

namespace tessera {

bool TesseraCtrl::ReceiveAttachment(PageReader& reader, const std::string& url) {
    try {
        reader.DownloadCheckedFile(url, m_pdfPartFile, m_httpUserAgent, "PDF");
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
