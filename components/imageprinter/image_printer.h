#pragma once
// ImagePrinter: draws a picture file onto a printer page, stretched or
// shrunk into a rectangle given in the printer's own pixels. The picture
// goes to the page at its full resolution (a printer at 600 pixels per inch
// gets every pixel of a large photo), never first scaled to screen size.
// The page control creates one for each Image command it prints.

#include <cstdint>
#include <memory>
#include <string>

#include "components/imageprinter/printed_pictures.h"
#include "platform/gdi/device_context.h"

namespace pictures {
class Picture;
}

namespace imageprinter {

inline constexpr const char* kClassId = "{B69FE5D3-9F53-11D2-B13F-444553540000}";
inline constexpr const char* kInterfaceId = "{B69FE5D2-9F53-11D2-B13F-444553540000}";

class ImagePrinter {
public:
    // Draws the picture in fileName into the rectangle (left, top, width,
    // height) of printerDC. An empty file name draws nothing. Fails as
    // pictures::Picture::Load does for a missing or broken file. With the
    // run's pictures the file is decoded only when they do not hold it yet
    // (and the job then stores it once). Returns the decoded picture, which
    // the caller may simply let go.
    std::shared_ptr<const pictures::Picture> PrintImage(const std::string& fileName, gdi::DeviceContext& printerDC,
                                                        int32_t left, int32_t top, int32_t width, int32_t height,
                                                        PrintedPictures* runPictures = nullptr);
};

}  // namespace imageprinter
