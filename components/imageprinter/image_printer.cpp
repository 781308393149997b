/*
 * Paints a picture file, stretched into a printer rectangle. It takes the decoded picture from the
 * run's PrintedPictures when one is given, or else decodes the file itself, and returns the
 * picture.
 */
#include "components/imageprinter/image_printer.h"

#include "platform/pictures/picture.h"

namespace imageprinter {

std::shared_ptr<const pictures::Picture> ImagePrinter::PrintImage(const std::string& fileName,
                                                                   gdi::DeviceContext& printerDC, int32_t left,
                                                                   int32_t top, int32_t width, int32_t height,
                                                                   PrintedPictures* runPictures) {
    // An empty name returns before the page is touched.
    if (fileName.empty()) return nullptr;
    std::shared_ptr<const pictures::Picture> picture =
        runPictures != nullptr ? runPictures->Get(fileName) : pictures::Picture::Load(fileName);
    pictures::PaintStretched(printerDC.Native(), *picture, left, top, width, height);
    return picture;
}

}  // namespace imageprinter
