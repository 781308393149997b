// The Image command: a picture from a URL, stretched into a rectangle of the
// page. On screen and on paper the picture is downloaded once into a file of
// the image cache; the PDF writer fetches it itself. A report read from a
// local file may name pictures inside its own folder instead; those are read
// where they are, on every target. Every failure names the picture's URL.

#include "components/imageprinter/image_printer.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/file_functions.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "pagecontrol/render/local_picture.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/files/contained_path.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/internet/http_status.h"
#include "platform/pictures/picture.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <system_error>

namespace tessera {
namespace {

using automation::AutomationError;
using automation::RoundToInt32;
using automation::Variant;

// The extension of a cached picture's file: the text between the first and
// the second "." of the URL's last "/"-separated field.
std::string ExtensionOf(const std::string& url) {
    const std::string last = GetField(url, "/", CountFields(url, "/"));
    return GetField(last, ".", 2);
}

// Runs draw, an operation on the picture file, with its errors naming the URL.
template <typename F>
void NamingErrors(const std::string& file, const std::string& url, F&& draw) {
    try {
        draw();
    } catch (const AutomationError& error) {
        throw render::NamingThePicture(error, file, url);
    }
}

}  // namespace

std::string TesseraCtrl::ImageCacheFileName(int slot, const std::string& url) {
    std::string name;
    // Without a temporary folder the name would be relative, and the
    // download would land in whatever folder the host runs in.
    if (!MakeTempFileName("", "KVR", slot, name)) throw automation::AutomationError::PathFileAccess();
    return name + "." + ExtensionOf(url);
}

std::string TesseraCtrl::ImageFileOf(const std::string& url) {
    // A picture beside a local report: read where it is, never copied.
    if (!url.empty() && !render::IsWebUrl(url)) return render::LocalPictureFile(m_reportFolder, url);

    for (int i = 1; i <= kImageCacheSize; ++i) {
        if (m_imageURLs[i] == url) return m_imageFiles[i];
    }
    if (m_isMakingPDF != 0) return {};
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
    const std::string file = ImageCacheFileName(slot, url);
    // A pumped message may release the reader: keep it for the call.
    std::shared_ptr<PageReader> reader = m_pageReader;
    // A body that is no picture stops at its first bytes; what arrived
    // stays, and loading it says what is wrong.
    std::optional<AutomationError> failure;
    const int32_t status = reader->DownloadCheckedFile(url, file, m_httpUserAgent, "Picture", failure);
    if (failure && failure->Number() != 321 && static_cast<uint32_t>(failure->Number()) >> 16 != 0x8007) {
        DeleteFileQuietly(file);
        throw render::NamingThePicture(*failure, file, url);
    }
    if (internet::IsFailureStatus(status)) {
        // The server's error page is no picture: the slot stays free.
        DeleteFileQuietly(file);
        throw AutomationError(53, "File not found: the picture " + url + " answered " + internet::DescribeStatus(status));
    }
    std::error_code error;
    if (status == 0 && std::filesystem::file_size(file, error) == 0 && !error) {
        DeleteFileQuietly(file);
        throw AutomationError(53, "File not found: the picture " + url + " could not be downloaded (no answer came)");
    }
    m_imageURLs[slot] = url;
    m_imageFiles[slot] = file;
    return file;
}

void TesseraCtrl::PlaceLocalImage(const std::string& path, double x, double y, double width, double height) {
    const render::PixelTarget page = render::WriterPage(Writer());
    std::shared_ptr<const pictures::Picture> picture = pictures::Picture::Load(path);
    // One picture object in the file however often the report places it.
    pictures::MarkSamePicture(*picture, "tessera-local-" + path);
    const double rx = page.xResolution;
    const double ry = page.yResolution;
    pictures::PaintStretched(page.dc.Native(), *picture, x * rx, y * ry, width * rx, height * ry);
}

void TesseraCtrl::Image(render::LineValues& line) {
    // The picture was fetched (ImageFileOf) as the line was read, before
    // its other fields were counted.
    const std::string& url = line.Text("url");
    const std::string& file = line.File("url");
    const bool local = !url.empty() && !render::IsWebUrl(url);
    const double left = line.Real("x");
    const double top = line.Real("y");
    const double width = line.Real("width");
    const double height = line.Real("height");
    const int32_t x = RoundToInt32(left * m_xResolution);
    const int32_t y = RoundToInt32(top * m_yResolution);
    const int32_t w = RoundToInt32(width * m_xResolution);
    const int32_t h = RoundToInt32(height * m_yResolution);

    const render::Targets on = Targets();
    if (on.Writer()) {
        if (local) {
            NamingErrors(file, url, [&] { PlaceLocalImage(file, left, top, width, height); });
        } else {
            render::CallWriter(Writer(), kvrpdf::KVRPDF::kPlaceImage,
                               {Variant(url), Variant(automation::ToSingle(left)), Variant(automation::ToSingle(top)),
                                Variant(automation::ToSingle(width)), Variant(automation::ToSingle(height))});
        }
    }
    if (on.Screen()) {
        NamingErrors(file, url, [&] {
            offScreenPicture->SetScaleModePixels();
            offScreenPicture->LoadPicture(file);
            offScreenPicture->SetScaleModePixels();
        });
        if (const auto& picture = offScreenPicture->CurrentPicture()) ScreenDisplay->PaintPicture(*picture, x, y, w, h);
    }
    if (on.Printer()) {
        gdi::DeviceContext& printer = PrinterContext();
        if (!m_printedPictures) m_printedPictures = std::make_shared<imageprinter::PrintedPictures>();
        // Held for the call: a pumped message may clear the cache.
        const std::shared_ptr<imageprinter::PrintedPictures> pictures = m_printedPictures;
        auto imagePrinter = std::make_unique<imageprinter::ImagePrinter>();
        NamingErrors(file, url, [&] { imagePrinter->PrintImage(file, printer, x, y, w, h, pictures.get()); });
    }
}

}  // namespace tessera
