/*
 * Draws on a picture box's pixels through cairo and its device context. The size is kept in twips,
 * so a change of resolution can recompute the pixel size. The constructor and SetDpi resize and
 * then Clear, and Clear only records the background colour while the device context has no pixels
 * yet. Each figure method calls Native, which allocates the pixels, and then builds and strokes or
 * fills one cairo path with the box's own line width and colours, not the device context's pen and
 * brush. WritePng goes through Written, which allocates and flushes the surface before encoding.
 */
#include "platform/forms/picture_box.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/automation/automation_error.h"
#include "platform/files/native_path.h"
#include "platform/settings/settings.h"

namespace forms {
namespace {

// 8.5 inches at 1440 twips to the inch; the height below is 11 inches.
constexpr int32_t kLetterWidthTwips = 12240;
constexpr int32_t kLetterHeightTwips = 15840;

// Only the low three bytes of the colour reach cairo, each scaled from 0..255 to 0..1.
void SetSource(cairo_t* cr, gdi::ColorRef c) {
    cairo_set_source_rgb(cr, gdi::RedOf(c) / 255.0, gdi::GreenOf(c) / 255.0, gdi::BlueOf(c) / 255.0);
}

double Pixel(float v) { return std::nearbyint(static_cast<double>(v)); }

// The surface to write, flushed; a screen whose pixels could not be
// allocated fails as what it is, not as a file that cannot be written.
cairo_surface_t* Written(gdi::DeviceContext& dc) {
    // NativeSurface allocates the pixels if none exist yet, and that can itself fail with 7 when
    // the size setting is exceeded.
    cairo_surface_t* surface = dc.NativeSurface();
    if (cairo_surface_status(surface) == CAIRO_STATUS_NO_MEMORY) {
        throw automation::AutomationError(7, "Out of memory: the screen's " + std::to_string(dc.Width()) + " x " +
                                                 std::to_string(dc.Height()) + " pixels cannot be allocated");
    }
    // Drawing still pending in cairo is flushed first, so the encoder reads the finished pixels.
    cairo_surface_flush(surface);
    return surface;
}

// Twips are clamped to 15..144000, which is 100 inches, before scaling. At 96 dpi a letter width
// of 12240 twips gives 12240 * 96 / 1440 = 816 pixels, and 15 twips gives 1 pixel.
int PixelsAt(int32_t twips, int dpi) {
    return static_cast<int>(std::lrint(std::clamp(twips, 15, 1440 * 100) * static_cast<double>(dpi) / 1440.0));
}

}  // namespace

PictureBox::PictureBox(int dpi) {
    // A non-positive resolution takes the screen setting.
    if (dpi <= 0) dpi = settings::Current().screenDpi;
    // The device context keeps the resolution; the box reads it from there.
    m_dc = gdi::DeviceContext::CreateForImage(1, 1, dpi, dpi);
    // The context starts at 1 x 1, so this size always differs from it and resizes, and Clear then
    // records the white background.
    SetSizeTwips(kLetterWidthTwips, kLetterHeightTwips);
}

// Both axes share one resolution, so the X value stands for both.
int PictureBox::Dpi() const { return m_dc->GetDeviceCaps(gdi::kLogPixelsX); }

void PictureBox::SetDpi(int dpi) {
    // An unchanged resolution returns early, so the picture is not cleared for nothing.
    if (dpi < 1 || dpi == Dpi()) return;
    // A screen too large for its setting is refused while the old one stays.
    gdi::DeviceContext::RequireImageSize(PixelsAt(m_widthTwips, dpi), PixelsAt(m_heightTwips, dpi), dpi);
    // The new resolution must be set before PixelsOf, which reads it back through Dpi.
    m_dc->SetImageResolution(dpi, dpi);
    m_dc->ResizeImage(PixelsOf(m_widthTwips), PixelsOf(m_heightTwips));
    Clear();  // what was drawn was drawn at the old resolution
}

int PictureBox::PixelsOf(int32_t twips) const { return PixelsAt(twips, Dpi()); }

PictureBox::~PictureBox() = default;

// Clearing also puts the current position back at the top left.
void PictureBox::Clear() {
    m_dc->FillImage(m_properties.backColor);
    m_dc->MoveTo(0, 0);
}

void PictureBox::SetSizeTwips(int32_t width, int32_t height) {
    // The twips are stored even when the pixel size stays the same, because SetDpi later converts
    // from them.
    m_widthTwips = width;
    m_heightTwips = height;
    const int w = PixelsOf(width);
    const int h = PixelsOf(height);
    // An unchanged pixel size keeps what was drawn.
    if (w == m_dc->Width() && h == m_dc->Height()) return;
    m_dc->ResizeImage(w, h);
    Clear();
}

void PictureBox::Refresh() {
    // A picture never drawn on stays without pixels: the host reads its colour.
    if (m_dc->HasPixels()) cairo_surface_flush(m_dc->NativeSurface());
    if (m_refresh) m_refresh(*this);
}

PictureBox::RefreshHandler PictureBox::SetRefreshHandler(RefreshHandler handler) {
    // Returns the handler it replaces, so a caller can put it back later.
    return std::exchange(m_refresh, std::move(handler));
}

void PictureBox::SetForeColor(gdi::ColorRef color) {
    // The high byte is dropped, so the colour is stored as plain RGB.
    m_properties.foreColor = color & 0xffffff;
    m_dc->SetTextColor(m_properties.foreColor);
}

void PictureBox::ResetDrawingProperties() {
    m_properties = {};
    m_dc->ResetAttributes();
}

// Zero and negative widths become 1.
void PictureBox::SetLineWidth(int16_t width) { m_properties.lineWidth = std::max<int16_t>(width, 1); }

void PictureBox::DrawLine(float x1, float y1, float x2, float y2, gdi::ColorRef color) {
    cairo_t* cr = m_dc->Native();
    // An odd width is centred on pixel centres, so the stroke fills whole pixels. With width 1 and
    // x = 3, the stroke spans 3..4 and covers only pixel 3.
    const double o = (m_properties.lineWidth % 2 == 1) ? 0.5 : 0.0;
    cairo_new_path(cr);
    cairo_move_to(cr, Pixel(x1) + o, Pixel(y1) + o);
    cairo_line_to(cr, Pixel(x2) + o, Pixel(y2) + o);
    cairo_set_line_width(cr, m_properties.lineWidth);
    // A thin line covers both end pixels; a wide one has round ends.
    cairo_set_line_cap(cr, m_properties.lineWidth > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
    SetSource(cr, color);
    cairo_stroke(cr);
}

void PictureBox::FillBox(float x1, float y1, float x2, float y2, gdi::ColorRef color) {
    cairo_t* cr = m_dc->Native();
    // The corners are ordered and both are included: x1 = 5 and x2 = 2 give left 2 and width 4,
    // covering pixels 2..5.
    const double left = std::min(Pixel(x1), Pixel(x2));
    const double right = std::max(Pixel(x1), Pixel(x2));
    const double top = std::min(Pixel(y1), Pixel(y2));
    const double bottom = std::max(Pixel(y1), Pixel(y2));
    cairo_new_path(cr);
    cairo_rectangle(cr, left, top, right - left + 1, bottom - top + 1);
    SetSource(cr, color);
    cairo_fill(cr);
}

void PictureBox::DrawArc(float x, float y, float radius, gdi::ColorRef color, float start, float end) {
    cairo_t* cr = m_dc->Native();
    // This uses the same half-pixel offset as DrawLine for odd widths.
    const double o = (m_properties.lineWidth % 2 == 1) ? 0.5 : 0.0;
    cairo_new_path(cr);
    // Counter-clockwise on the page is clockwise in cairo's y-down angles.
    cairo_arc_negative(cr, Pixel(x) + o, Pixel(y) + o, std::fabs(static_cast<double>(radius)), -static_cast<double>(start),
                       -static_cast<double>(end));
    cairo_set_line_width(cr, m_properties.lineWidth);
    cairo_set_line_cap(cr, m_properties.lineWidth > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
    SetSource(cr, color);
    cairo_stroke(cr);
}

void PictureBox::DrawDisc(float x, float y, float radius, gdi::ColorRef color) {
    cairo_t* cr = m_dc->Native();
    const double o = (m_properties.lineWidth % 2 == 1) ? 0.5 : 0.0;
    // A negative radius draws the same circle as its magnitude.
    const double r = std::fabs(static_cast<double>(radius));
    cairo_new_path(cr);
    cairo_arc(cr, Pixel(x) + o, Pixel(y) + o, r, 0, 2 * M_PI);
    if (m_properties.fillStyle == FillStyle::Solid) {
        SetSource(cr, m_properties.fillColor);
        // fill_preserve keeps the path, so the outline is stroked on exactly the filled circle.
        cairo_fill_preserve(cr);
    }
    cairo_set_line_width(cr, m_properties.lineWidth);
    SetSource(cr, color);
    cairo_stroke(cr);
}

gdi::ColorRef PictureBox::GetPixel(int x, int y) const { return m_dc->GetPixel(x, y); }

bool PictureBox::WritePng(const std::filesystem::path& path) const {
    cairo_surface_t* surface = Written(*m_dc);
    // The path goes through files::NativePath before cairo opens it.
    return cairo_surface_write_to_png(surface, files::NativePath(path)) == CAIRO_STATUS_SUCCESS;
}

bool PictureBox::WritePng(const PngSink& sink) const {
    cairo_surface_t* surface = Written(*m_dc);
    // A lambda without captures converts to cairo's C write callback; the closure carries the
    // sink.
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        return (*static_cast<const PngSink*>(closure))(data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
    };
    // cairo takes a non-const closure pointer, but the callback only reads it as const. A false
    // answer from the sink becomes a write error, and that stops the encoding.
    return cairo_surface_write_to_png_stream(surface, write, const_cast<PngSink*>(&sink)) == CAIRO_STATUS_SUCCESS;
}

}  // namespace forms
