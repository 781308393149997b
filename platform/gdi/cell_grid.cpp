/*
 * Paints a grid of dark and light cells into a rectangle of a device context. The rectangle is
 * measured in 64-bit numbers, and cairo's state is saved around the drawing. Documents get a
 * one-pixel-per-cell image from CellPicture, scaled up with nearest-neighbour filtering. Images
 * get a white rectangle, then one black rectangle for each run of dark cells in a row, with every
 * edge placed by Edge and all runs filled at once.
 */
#include "platform/gdi/cell_grid.h"

#include <cairo.h>

namespace gdi {
namespace {

// Edge i of n equal parts of [from, from + length), on the nearest whole
// pixel (halves away from the start).
int32_t Edge(int32_t from, int64_t length, int64_t i, int64_t n) {
    // 2 * i * length / (2 * n), rounded, is i * length / n. With from = 10, length = 100 and n =
    // 3, edges 1 and 2 are 10 + 203 / 6 = 43 and 10 + 403 / 6 = 77, so the rows are 33, 34 and 33
    // pixels.
    const int64_t twice = 2 * i * length;
    // Adding n before dividing by 2n rounds halves up: length 5 with n = 2 puts edge 1 at 12 / 4 =
    // 3. Negative offsets round on their magnitude, so halves there also move away from the start.
    const int64_t offset = twice >= 0 ? (twice + n) / (2 * n) : -((-twice + n) / (2 * n));
    return static_cast<int32_t>(from + offset);
}

// The grid as an opaque picture of one pixel a cell, black and white only:
// the PDF surface then stores it one bit a pixel.
cairo_surface_t* CellPicture(const unsigned char* cells, int columns, int rows) {
    // On failure the surface is returned in its error state, and the caller checks it and destroys
    // it.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
    if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) return picture;
    // The surface is flushed before its memory is written directly, and marked dirty after, so
    // cairo sees the new pixels.
    cairo_surface_flush(picture);
    unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int row = 0; row < rows; ++row) {
        auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(row) * stride);
        const unsigned char* in = cells + static_cast<size_t>(row) * columns;
        // Each RGB24 pixel is a 32-bit word: a dark cell gets zero in its colour bytes (black),
        // and a light cell gets full colour bytes (white).
        for (int c = 0; c < columns; ++c) out[c] = in[c] != 0 ? 0xff000000u : 0xffffffffu;
    }
    cairo_surface_mark_dirty(picture);
    return picture;
}

}  // namespace

bool StretchCells(DeviceContext& dc, const unsigned char* cells, int columns, int rows, int32_t left, int32_t top,
                  int32_t right, int32_t bottom) {
    // A grid without cells is an error, while an empty rectangle is not.
    if (cells == nullptr || columns <= 0 || rows <= 0) return false;
    // The differences are taken in 64 bits, because right minus left of two int32 values can
    // overflow.
    const int64_t width = static_cast<int64_t>(right) - left;
    const int64_t height = static_cast<int64_t>(bottom) - top;
    if (width <= 0 || height <= 0) return true;
    cairo_t* cr = dc.Native();
    // The save and restore undo the translation, scaling and source of the document branch, and
    // any failed-exit path restores as well.
    cairo_save(cr);
    cairo_new_path(cr);
    if (dc.IsDocument()) {
        cairo_surface_t* picture = CellPicture(cells, columns, rows);
        if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(picture);
            cairo_restore(cr);
            return false;
        }
        cairo_translate(cr, left, top);
        // After this scaling one cell of the image spans width / columns by height / rows device
        // units.
        cairo_scale(cr, static_cast<double>(width) / columns, static_cast<double>(height) / rows);
        cairo_set_source_surface(cr, picture, 0, 0);
        // Written with /Interpolate false: module edges stay hard.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_surface_destroy(picture);
    } else {
        // The whole rectangle is painted white first, so only the dark runs need drawing.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, left, top, static_cast<double>(width), static_cast<double>(height));
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int row = 0; row < rows; ++row) {
            const int32_t y1 = Edge(top, height, row, rows);
            const int32_t y2 = Edge(top, height, row + 1, rows);
            // A row whose two edges round to the same pixel is skipped.
            if (y2 <= y1) continue;
            const unsigned char* line = cells + static_cast<size_t>(row) * columns;
            for (int c = 0; c < columns;) {
                if (line[c] == 0) {
                    ++c;
                    continue;
                }
                int end = c;
                while (end < columns && line[end] != 0) ++end;
                const int32_t x1 = Edge(left, width, c, columns);
                cairo_rectangle(cr, x1, y1, static_cast<double>(Edge(left, width, end, columns)) - x1,
                                static_cast<double>(y2) - y1);
                c = end;
            }
        }
        // All runs of all rows are filled with one fill call.
        cairo_fill(cr);
    }
    cairo_restore(cr);
    // Drawing errors are reported through the context's sticky status.
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace gdi
