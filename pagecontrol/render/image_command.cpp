// The Image command: a picture from a URL, stretched into a rectangle of the
// page. On screen and on paper the picture is downloaded once into a file of
// the image cache; the PDF writer fetches it itself.

#include "components/imageprinter/image_printer.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"

namespace tessera {
namespace {

using automation::RoundToInt32;
using automation::TextToDouble;
using automation::TextToSingle;
using automation::Variant;

// The extension of a cached picture's file: the text between the first and
// the second "." of the URL's last "/"-separated field.
std::string ExtensionOf(const std::string& url) {
    const std::string last = GetField(url, "/", CountFields(url, "/"));
    return GetField(last, ".", 2);
}

}  // namespace

std::string TesseraCtrl::ImageCacheFileName(int slot, const std::string& url) {
    std::string name;
    // Without a temporary folder the name would be relative, and the
    // download would land in whatever folder the host runs in.
    if (!MakeTempFileName("", "KVR", slot, name)) throw automation::AutomationError::PathFileAccess();
    return name + "." + ExtensionOf(url);
}

void TesseraCtrl::Image(Fields& fields) {
    // Copies: the download below may run the host's messages.
    const std::string url = fields[1];
    std::string file;
    bool hit = false;
    for (int i = 1; i <= kImageCacheSize; ++i) {
        if (m_imageURLs[i] == url) {
            file = m_imageFiles[i];
            hit = true;
            break;
        }
    }
    if (!hit && m_isMakingPDF == 0) {
        int slot = 0;
        for (int i = 1; i <= kImageCacheSize; ++i) {
            if (m_imageURLs[i].empty()) {
                slot = i;
                break;
            }
        }
        if (slot == 0) {
            ClearImageCache();
            slot = 1;
        }
        file = ImageCacheFileName(slot, url);
        try {
            // A body that is no picture stops at its first bytes; what
            // arrived stays, and loading it below says what is wrong.
            m_pageReader->DownloadCheckedFile(url, file, m_httpUserAgent, "Picture");
        } catch (const automation::AutomationError& e) {
            const bool network = static_cast<uint32_t>(e.Number()) >> 16 == 0x8007;
            if (e.Number() != 321 && !network) throw;
        }
        m_imageURLs[slot] = url;
        m_imageFiles[slot] = file;
    }

    render::RequireFields(fields, 6);
    const double left = TextToDouble(fields[2]);
    const double top = TextToDouble(fields[3]);
    const double width = TextToDouble(fields[4]);
    const double height = TextToDouble(fields[5]);
    const int32_t x = RoundToInt32(left * m_xResolution);
    const int32_t y = RoundToInt32(top * m_yResolution);
    const int32_t w = RoundToInt32(width * m_xResolution);
    const int32_t h = RoundToInt32(height * m_yResolution);

    if (m_isMakingPDF == 1) {
        render::CallWriter(Writer(), kvrpdf::KVRPDF::kPlaceImage,
                           {Variant(url), Variant(TextToSingle(fields[2])), Variant(TextToSingle(fields[3])),
                            Variant(TextToSingle(fields[4])), Variant(TextToSingle(fields[5]))});
    }
    if (m_isPrinting == 0 && m_isMakingPDF == 0) {
        offScreenPicture->SetScaleModePixels();
        offScreenPicture->LoadPicture(file);
        offScreenPicture->SetScaleModePixels();
        if (const auto& picture = offScreenPicture->CurrentPicture()) ScreenDisplay->PaintPicture(*picture, x, y, w, h);
    }
    if (m_isPrinting == 1) {
        if (!m_printerDC) throw automation::AutomationError::InvalidCall();
        auto printer = std::make_unique<imageprinter::ImagePrinter>();
        printer->PrintImage(file, *m_printerDC, x, y, w, h);
    }
}

}  // namespace tessera
