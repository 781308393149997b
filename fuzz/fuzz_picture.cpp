// Picture decoding, each of the four formats (the first bytes choose), fed
// in pieces as a download brings them, then painted on a PDF page.

#include <cairo-pdf.h>

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/automation/automation_error.h"
#include "platform/pictures/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Isolate();
    try {
        pictures::Decoder decoder("fuzzed");
        const size_t piece = size > 0 ? 1 + data[0] * 37 : 1;
        for (size_t at = 0; at < size; at += piece) {
            decoder.Write(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
        }
        auto picture = decoder.Finish();
        cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
            [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 612, 792);
        cairo_t* cr = cairo_create(pdf);
        pictures::PaintStretched(cr, *picture, 10, 10, 100, 50);
        cairo_show_page(cr);
        pictures::PageEnded(pdf);
        cairo_destroy(cr);
        cairo_surface_destroy(pdf);
    } catch (const automation::AutomationError&) {
    }
    return 0;
}
