// Loading a report from a URL.

#include <memory>
#include <string>

#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"

namespace tessera {
namespace {

constexpr const char* kControlVersion = "controlVersion=11";

}  // namespace

// After "&" when the URL has a query already, as its query ("?") when it has
// none. A fragment is not sent to the server, so the version goes before it.
std::string TesseraCtrl::WithControlVersion(const std::string& url) {
    const size_t fragment = url.find('#');
    const std::string head = url.substr(0, fragment);
    const std::string tail = fragment == std::string::npos ? std::string() : url.substr(fragment);
    const char separator = head.find('?') == std::string::npos ? '?' : '&';
    return head + separator + kControlVersion + tail;
}

void TesseraCtrl::LoadReportURL(const std::string& url) {
    ForgetFailure();
    // A message pumped while loading may replace or release the reader.
    std::shared_ptr<PageReader> reader = m_pageReader;
    // A report from a URL never reads local files.
    m_reportFolder.clear();
    reader->SetUrl(WithControlVersion(url));
    try {
        reader->GetURLData(m_httpUserAgent);
    } catch (const automation::AutomationError& e) {
        NoteFailure(e);
        throw;
    }
    // No PDF was made of this load: a print run prints it.
    m_loadedAsPDF = 0;
}

void TesseraCtrl::GetURLData(const std::string& url) {
    LoadReportURL(url);

    const bool pdfReport = m_pageReader->HasPdfMarker();
    m_isMakingPDF = 0;
    m_loadedAsPDF = 0;
    if (pdfReport) {
        // Made into a PDF at once; the screen is not drawn.
        m_isMakingPDF = 1;
        MakePDF();
        m_loadedAsPDF = 1;
        return;
    }

    m_isMakingPDF = 0;
    m_isPrinting = 0;
    DrawPage(1);
    m_currentPage = 1;
}

}  // namespace tessera
