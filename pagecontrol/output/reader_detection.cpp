// GetHasAdobeAcrobat: whether the desktop can show PDF files, from its
// file-type associations.

#include <algorithm>
#include <cctype>
#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/shell/mime_associations.h"

namespace tessera {
namespace {

bool ContainsIgnoringCase(std::string text, std::string_view wanted) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text.find(wanted) != std::string::npos;
}

}  // namespace

int16_t TesseraCtrl::GetHasAdobeAcrobat() {
    int16_t answer = 0;
    try {
        const shell::MimeAssociation pdfType = shell::LookUpMimeType("application/pdf");
        // Acrobat Reader as the default opener of PDF documents.
        if (ContainsIgnoringCase(pdfType.defaultExec, "acroread")) answer = 1;
        // Or any application at all for them.
        if (pdfType.anyAssociated) answer = 1;
    } catch (...) {
        // The answer reached so far stands.
    }
    return answer;
}

}  // namespace tessera
