/*
 * Rebuilds what a page would show from the bridge's screen events and counts how far that is from
 * a reference PNG. A PageScreen owns one RGB24 cairo surface, filled with a single colour at
 * construction. Paint decodes each part's PNG bytes through a read callback and copies it into
 * place. Differences compares the result pixel by pixel with a PNG file.
 */
#include "page_screen.h"

#include <cairo.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace bridgetest {
namespace {

// Cursor for cairo's PNG stream reader: the bytes of one part and how many have been handed out so
// far.
struct Reading {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reading = static_cast<Reading*>(closure);
    // The subtraction cannot underflow, because at only grows after this check has passed. A
    // request past the end fails the decode instead of reading out of bounds.
    if (reading->bytes->size() - reading->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reading->bytes->data() + reading->at, length);
    reading->at += length;
    return CAIRO_STATUS_SUCCESS;
}

uint32_t Pixel(cairo_surface_t* surface, int x, int y) {
    // Rows are addressed through the stride, which can be wider than width * 4. An RGB24 pixel is
    // 32 bits with an unused top byte, which the mask clears so only colour is compared.
    const uint8_t* row = cairo_image_surface_get_data(surface) + static_cast<size_t>(y) * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
}

}  // namespace

PageScreen::PageScreen(int width, int height, uint32_t color)
    : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
    cairo_t* cr = cairo_create(m_surface);
    // 0xRRGGBB is split into cairo's 0–1 channels; for example, 0xff00ff becomes (1, 0, 1).
    cairo_set_source_rgb(cr, ((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

PageScreen::~PageScreen() { cairo_surface_destroy(m_surface); }

void PageScreen::Paint(const nlohmann::json& screen) {
    // A screen event for a surface of a different size is refused before anything is drawn.
    if (screen.at("width") != cairo_image_surface_get_width(m_surface) ||
        screen.at("height") != cairo_image_surface_get_height(m_surface)) {
        throw std::runtime_error("screen of another size");
    }
    cairo_t* cr = cairo_create(m_surface);
    for (const nlohmann::json& part : screen.at("parts")) {
        Reading reading{&part.at("png").get_binary()};
        cairo_surface_t* picture = cairo_image_surface_create_from_png_stream(ReadBytes, &reading);
        // A part must decode, match its stated width and height, and lie wholly inside the screen.
        // Otherwise it is not drawn and Paint throws. Parts before it stay painted.
        const bool fits = cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS &&
                          cairo_image_surface_get_width(picture) == part.at("width") &&
                          cairo_image_surface_get_height(picture) == part.at("height") && part.at("x") >= 0 &&
                          part.at("y") >= 0 && part.at("x").get<int>() + part.at("width").get<int>() <= screen.at("width") &&
                          part.at("y").get<int>() + part.at("height").get<int>() <= screen.at("height");
        if (fits) {
            const int x = part.at("x").get<int>();
            const int y = part.at("y").get<int>();
            // SOURCE replaces the pixels under the rectangle instead of blending with them, and
            // the rectangle limits the copy to the part.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(cr, picture, x, y);
            cairo_rectangle(cr, x, y, part.at("width").get<int>(), part.at("height").get<int>());
            cairo_fill(cr);
        }
        cairo_surface_destroy(picture);
        // Both the picture and the cairo context are released before throwing, so a bad part leaks
        // neither.
        if (!fits) {
            cairo_destroy(cr);
            throw std::runtime_error("screen part that does not fit: " + part.at("x").dump() + "," + part.at("y").dump());
        }
    }
    cairo_destroy(cr);
    // Flush so later direct reads of the pixel data in Differences see what cairo drew.
    cairo_surface_flush(m_surface);
}

int64_t PageScreen::Differences(const std::filesystem::path& png) const {
    cairo_surface_t* expected = cairo_image_surface_create_from_png(png.c_str());
    const int width = cairo_image_surface_get_width(m_surface);
    const int height = cairo_image_surface_get_height(m_surface);
    // The count starts at every pixel (7000 for 100 by 70) and is recomputed only when the file
    // decodes at the same size. An unreadable file therefore counts as wholly different.
    int64_t differences = static_cast<int64_t>(width) * height;
    if (cairo_surface_status(expected) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(expected) == width &&
        cairo_image_surface_get_height(expected) == height) {
        differences = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) differences += Pixel(m_surface, x, y) != Pixel(expected, x, y);
        }
    }
    cairo_surface_destroy(expected);
    return differences;
}

}  // namespace bridgetest
