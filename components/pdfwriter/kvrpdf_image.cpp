// PlaceImage: the writer fetches the picture at a URL itself and places it
// stretched into a rectangle of the page, in inches.

#include <cairo.h>

#include "components/pdfwriter/kvrpdf.h"
#include "components/pdfwriter/placed_pictures.h"
#include "platform/pictures/picture.h"

namespace kvrpdf {

void KVRPDF::PlaceImage(const std::string& url, float x, float y, float width, float height) {
    cairo_t* cr = Page();
    std::shared_ptr<const pictures::Picture> picture = m_pictures->Get(url);
    pictures::PaintStretched(cr, *picture, x, y, width, height);
}

}  // namespace kvrpdf
