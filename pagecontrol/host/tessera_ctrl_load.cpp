// Loading a report from a URL.

#include <memory>
#include <string>

#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_ctrl.h"

namespace tessera {
namespace {

// Appended as it is: the host's URL already carries a query.
constexpr const char* kControlVersionQuery = "&controlVersion=11";

}  // namespace

void TesseraCtrl::GetURLData(const std::string& url) {
    // A message pumped while loading may replace or release the reader.
    std::shared_ptr<PageReader> reader = m_pageReader;
    reader->SetUrl(url + kControlVersionQuery);
    reader->GetURLData(m_httpUserAgent);

    const bool pdfReport = reader->HasPdfMarker();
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
