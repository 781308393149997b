/*
 * Applies the font options that every text drawer shares to a cairo context; cairo keeps its own
 * copy, so the options object is destroyed at once.
 */
#include "platform/gdi/font_options.h"

#include <cairo.h>

namespace gdi {

void SetTextLayoutOptions(cairo_t* cr) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

}  // namespace gdi
