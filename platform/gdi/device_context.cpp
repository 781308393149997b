/*
 * Implements a drawing context over cairo for two kinds of target. An image context keeps no
 * pixels until something needs them: EnsurePixels allocates them, and Native, NativeSurface and
 * the drawing calls reach it. A document context draws PDF pages, scaled from pixels to points.
 * Selecting fonts, pens, brushes and palettes fills the slots of Selected. Choosing a font
 * computes a cairo font matrix in FontState, and ApplyFont later sets that matrix on the cairo
 * context only when text is measured or drawn. A process-wide atomic counts the pixel bytes held
 * by all image contexts.
 */
#include "platform/gdi/device_context.h"
#include "platform/pictures/picture.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/automation/automation_error.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/gdi/font_faces.h"
#include "platform/gdi/font_options.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/text_alignment.h"
#include "platform/gdi/text_encoding.h"
#include "platform/settings/settings.h"

namespace gdi {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Above this em size, after pixel aspect and stretch are applied, RealizeFont marks the font
// large, and TextOut then fills outlines instead of showing glyphs.
constexpr double kLargestCachedGlyph = 256;  // em size in pixels

void SetSource(cairo_t* cr, ColorRef c) {
    cairo_set_source_rgb(cr, RedOf(c) / 255.0, GreenOf(c) / 255.0, BlueOf(c) / 255.0);
}

// lrint follows the current rounding mode, by default halves to even, so 2.5 gives 2.
int32_t RoundToPixel(double v) { return static_cast<int32_t>(std::lrint(v)); }

// This is the sum of every context's m_pixelBytes, kept by CountPixels. The counter is atomic
// because contexts may live on different threads, and it is read only as a total.
std::atomic<size_t> g_imageBytes{0};

// The kernel's large page: a page of pixels is megabytes (a letter page at
// 96 dpi is 3.4 MB), which the kernel would otherwise fault in 4 KB at a
// time, at a cost above drawing a one-page invoice's PDF.
constexpr size_t kLargePage = size_t{2} << 20;
// Only this object's address matters, as the key under which the pixel buffer's owner is attached.
const cairo_user_data_key_t kOwnPixels{};

// The stride is 4 bytes a pixel, rounded up by cairo. A buffer of 640 x 480 is 2560 * 480 =
// 1228800 bytes, which is below the 2 MB large page, so cairo allocates it itself. Bigger buffers
// are aligned to the large page and given the huge-page hint.
cairo_surface_t* NewPixels(int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    const size_t bytes = static_cast<size_t>(std::max(stride, 0)) * static_cast<size_t>(height);
    void* data = nullptr;
    // A non-positive stride or a failed aligned allocation falls back to cairo's own allocation,
    // which reports any error through the surface status.
    if (stride <= 0 || bytes < kLargePage || ::posix_memalign(&data, kLargePage, bytes) != 0) {
        return cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }
    ::madvise(data, bytes, MADV_HUGEPAGE);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data),
                                                                   CAIRO_FORMAT_RGB24, width, height, stride);
    // The attached std::free releases the buffer when the surface is destroyed. If attaching
    // fails, nothing would own the buffer, so it is freed here.
    if (cairo_surface_set_user_data(surface, &kOwnPixels, data, std::free) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        std::free(data);
        return cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    }
    return surface;
}

}  // namespace

// Holds one slot for each object kind and shares ownership of the selected objects' data.
struct DeviceContext::Selected {
    std::shared_ptr<detail::ObjectData> font, pen, brush, palette;

    // Palette, and any value outside the enumeration, map to the palette slot.
    std::shared_ptr<detail::ObjectData>& Slot(ObjectKind kind) {
        switch (kind) {
            case ObjectKind::Font: return font;
            case ObjectKind::Pen: return pen;
            case ObjectKind::Brush: return brush;
            case ObjectKind::Palette: break;
        }
        return palette;
    }
};

struct DeviceContext::FontState {
    std::shared_ptr<const FaceInfo> face;  // held while selected: the face cache may drop its name
    cairo_matrix_t matrix{};
    double downX = 0;  // device vector of one pixel "down" the text's cell
    double downY = 1;
    cairo_glyph_t* glyphs = nullptr;  // reused between calls
    int glyphCapacity = 0;
    bool large = false;  // drawn as outlines

    ~FontState() {
        if (glyphs != nullptr) cairo_glyph_free(glyphs);
    }
};

// A resolution of 0 or below means 96. Selected and FontState must exist before SelectDefaults,
// which realizes the system font. ResizeImage then creates the cairo context.
std::unique_ptr<DeviceContext> DeviceContext::CreateForImage(int width, int height, int dpiX, int dpiY) {
    std::unique_ptr<DeviceContext> dc(new DeviceContext);
    dc->m_dpiX = dpiX > 0 ? dpiX : 96;
    dc->m_dpiY = dpiY > 0 ? dpiY : 96;
    dc->m_selected = std::make_unique<Selected>();
    dc->m_font = std::make_unique<FontState>();
    dc->SelectDefaults();
    dc->ResizeImage(width, height);
    return dc;
}

// Page sizes go to cairo in points, 72 to the inch. The !(x > 0) tests also reject NaN.
std::unique_ptr<DeviceContext> DeviceContext::CreateDocument(const std::filesystem::path& path, int dpiX, int dpiY,
                                                             double widthInches, double heightInches) {
    if (dpiX <= 0 || dpiY <= 0 || !(widthInches > 0) || !(heightInches > 0)) return nullptr;
    return NewDocument(cairo_pdf_surface_create(path.c_str(), widthInches * 72, heightInches * 72), dpiX, dpiY,
                       widthInches, heightInches);
}

std::unique_ptr<DeviceContext> DeviceContext::CreateDocumentStream(DocumentWriter writer, int dpiX, int dpiY,
                                                                   double widthInches, double heightInches) {
    if (!writer || dpiX <= 0 || dpiY <= 0 || !(widthInches > 0) || !(heightInches > 0)) return nullptr;
    // The writer is moved to the heap, so the address given to cairo as closure stays valid once
    // the writer moves into the context.
    auto owned = std::make_unique<DocumentWriter>(std::move(writer));
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        return (*static_cast<DocumentWriter*>(closure))(data, length) ? CAIRO_STATUS_SUCCESS
                                                                       : CAIRO_STATUS_WRITE_ERROR;
    };
    std::unique_ptr<DeviceContext> dc = NewDocument(
        cairo_pdf_surface_create_for_stream(write, owned.get(), widthInches * 72, heightInches * 72), dpiX, dpiY,
        widthInches, heightInches);
    if (dc) dc->m_writer = std::move(owned);
    return dc;
}

// Takes ownership of surface and destroys it when it is in an error state. The page in pixels is
// inches times resolution: 8.5 inches at 300 dpi gives 2550.
std::unique_ptr<DeviceContext> DeviceContext::NewDocument(cairo_surface_t* surface, int dpiX, int dpiY,
                                                          double widthInches, double heightInches) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    std::unique_ptr<DeviceContext> dc(new DeviceContext);
    dc->m_document = true;
    dc->m_dpiX = dpiX;
    dc->m_dpiY = dpiY;
    dc->m_width = static_cast<int>(std::lrint(widthInches * dpiX));
    dc->m_height = static_cast<int>(std::lrint(heightInches * dpiY));
    dc->m_selected = std::make_unique<Selected>();
    dc->m_font = std::make_unique<FontState>();
    dc->SelectDefaults();
    dc->Attach(surface);
    return dc;
}

std::unique_ptr<DeviceContext> DeviceContext::CreateOnSurface(cairo_surface_t* surface, int dpiX, int dpiY,
                                                              double widthInches, double heightInches) {
    if (surface == nullptr || dpiX <= 0 || dpiY <= 0 || !(widthInches > 0) || !(heightInches > 0)) return nullptr;
    // The extra reference is balanced by the destructor's destroy. m_borrowed makes EndPage and
    // EndDoc refuse and stops the destructor from finishing someone else's surface.
    std::unique_ptr<DeviceContext> dc =
        NewDocument(cairo_surface_reference(surface), dpiX, dpiY, widthInches, heightInches);
    if (dc) dc->m_borrowed = true;
    return dc;
}

DeviceContext::~DeviceContext() {
    detail::ForgetDeviceContext(this);
    // This context's pixel bytes leave the global count.
    CountPixels(0);
    if (m_path != nullptr) cairo_path_destroy(static_cast<cairo_path_t*>(m_path));
    // The cairo context is destroyed before the surface it draws on.
    if (m_cr != nullptr) cairo_destroy(m_cr);
    if (m_surface != nullptr) {
        // An unfinished document of its own is finished here, so its PDF is completed even without
        // EndDoc.
        if (m_document && !m_finished && !m_borrowed) cairo_surface_finish(m_surface);
        cairo_surface_destroy(m_surface);
    }
    if (m_selected) {
        for (auto* slot : {&m_selected->font, &m_selected->pen, &m_selected->brush, &m_selected->palette}) {
            if (*slot) detail::NoteDeselected(**slot);
        }
    }
}

void DeviceContext::Attach(cairo_surface_t* surface) {
    // Takes ownership of the surface. The new cairo context has no font or transform yet, which is
    // why the font is marked unapplied.
    if (m_cr != nullptr) cairo_destroy(m_cr);
    if (m_surface != nullptr) cairo_surface_destroy(m_surface);
    m_surface = surface;
    m_cr = cairo_create(surface);
    if (m_document) {
        // One device pixel becomes 72 / dpi points: at 300 dpi that is 0.24 points.
        cairo_scale(m_cr, 72.0 / m_dpiX, 72.0 / m_dpiY);
    } else {
        // The screen draws figures without smoothing, pixel for pixel.
        cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_NONE);
    }
    SetTextLayoutOptions(m_cr);
    m_fontApplied = false;
}

void DeviceContext::CountPixels(size_t bytes) {
    // This context's old contribution is replaced by the new one.
    g_imageBytes.fetch_sub(m_pixelBytes, std::memory_order_relaxed);
    g_imageBytes.fetch_add(bytes, std::memory_order_relaxed);
    m_pixelBytes = bytes;
}

size_t DeviceContext::LiveImageBytes() { return g_imageBytes.load(std::memory_order_relaxed); }

void DeviceContext::ResizeImage(int width, int height) {
    // A document's size is fixed at creation.
    if (m_document) return;
    width = std::max(width, 1);
    height = std::max(height, 1);
    // The same size with a surface already present keeps the pixels and the drawing.
    if (m_surface != nullptr && width == m_width && height == m_height) return;
    m_width = width;
    m_height = height;
    // A one-pixel stand-in carries the cairo state (fonts measure on it)
    // until something is drawn.
    Attach(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1));
    CountPixels(0);
    m_deferred = true;
    m_deferredColor = 0xffffff;
    // A saved path belonged to the old context, so it is dropped together with any path in
    // progress.
    if (m_path != nullptr) {
        cairo_path_destroy(static_cast<cairo_path_t*>(m_path));
        m_path = nullptr;
    }
    m_inPath = false;
}

void DeviceContext::SetImageResolution(int dpiX, int dpiY) {
    if (m_document || dpiX < 1 || dpiY < 1) return;
    m_dpiX = dpiX;
    m_dpiY = dpiY;
    // The default 12-point cell and the pixel aspect depend on the resolution, so the font matrix
    // is recomputed.
    RealizeFont();
}

void DeviceContext::RequireImageSize(int64_t width, int64_t height, int dpi) {
    const int64_t most = settings::Current().maxScreenPixels;
    // The product is taken in 64 bits, so 100000 x 100000 is compared correctly instead of
    // overflowing.
    if (width * height <= most) return;
    throw automation::AutomationError(7, "Out of memory: a screen of " + std::to_string(width) + " x " +
                                             std::to_string(height) + " pixels (" + std::to_string(dpi) +
                                             " pixels per inch) is more than the " + std::to_string(most) +
                                             " pixels of TESSERA_MAX_SCREEN_PIXELS");
}

void DeviceContext::EnsurePixels() {
    if (!m_deferred) return;
    // The check throws before m_deferred is cleared, so a refused context stays without pixels.
    RequireImageSize(m_width, m_height, m_dpiY);
    m_deferred = false;
    cairo_surface_t* surface = NewPixels(m_width, m_height);
    Attach(surface);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        // Bytes are counted only for a surface that was actually allocated. A failed one stays
        // attached in its error state for callers to detect.
        CountPixels(static_cast<size_t>(cairo_image_surface_get_stride(surface)) * static_cast<size_t>(m_height));
    }
    // The colour recorded while deferred becomes the first content of the pixels.
    SetSource(m_cr, m_deferredColor);
    cairo_paint(m_cr);
}

void DeviceContext::FillImage(ColorRef color) {
    if (m_document) return;
    // Without pixels only the colour is recorded, so clearing never allocates.
    if (m_deferred) {
        m_deferredColor = color & 0xffffff;
        return;
    }
    cairo_save(m_cr);
    SetSource(m_cr, color);
    // SOURCE replaces pixels instead of blending. Save and restore keep the operator and source
    // from leaking into later drawing.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

cairo_t* DeviceContext::Native() {
    EnsurePixels();
    return m_cr;
}

cairo_surface_t* DeviceContext::NativeSurface() {
    EnsurePixels();
    return m_surface;
}

ColorRef DeviceContext::GetPixel(int x, int y) const {
    if (m_document || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0xffffffff;
    // A picture never drawn on reads as its recorded fill colour.
    if (m_deferred) return m_deferredColor;
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    if (data == nullptr) return 0xffffffff;  // the pixels could not be made
    const int stride = cairo_image_surface_get_stride(m_surface);
    // An RGB24 pixel is a native 32-bit word with red in bits 16..23, green in 8..15 and blue in
    // 0..7.
    const uint32_t rgb = *reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + 4 * x);
    return Rgb((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

void DeviceContext::SelectDefaults() {
    // The system font, black pen, white brush and default palette are selected in that order.
    for (int stock : {kSystemFont, kBlackPen, kWhiteBrush, kDefaultPalette}) SelectObject(GetStockObject(stock));
}

Handle DeviceContext::SelectObject(Handle object) {
    auto data = detail::Lookup(object);
    // An unknown handle returns an empty handle and changes nothing.
    if (!data) return {};
    auto& slot = m_selected->Slot(data->kind);
    auto old = std::exchange(slot, data);
    detail::NoteSelected(*data);
    Handle previous;
    if (old) {
        detail::NoteDeselected(*old);
        previous = old->handle;
    }
    // Only a font changes derived state, through RealizeFont.
    if (data->kind == ObjectKind::Font) RealizeFont();
    return previous;
}

Handle DeviceContext::GetCurrentObject(ObjectKind kind) const {
    const auto& slot = m_selected->Slot(kind);
    return slot ? slot->handle : Handle{};
}

LogFont DeviceContext::GetCurrentFontDescription() const { return m_selected->font->font; }

void DeviceContext::RealizeFont() {
    const LogFont& lf = m_selected->font->font;
    // A weight of 600 or more asks for the bold face, and any non-zero italic asks for the italic
    // one.
    std::shared_ptr<const FaceInfo> resolved = ResolveFace(lf.faceName, lf.weight >= 600, lf.italic != 0);
    const FaceInfo& face = *resolved;
    const double cellRatio = face.ascent + face.descent;
    double cell = 0;
    double em = 0;
    // A positive height is the cell and a negative one is the em. For a face with ascent 0.9 and
    // descent 0.2, a height of -16 gives a cell of 17.6, rounded to 18 pixels, with ascent
    // round(14.4) = 14 and descent 4.
    if (lf.height > 0) {
        cell = lf.height;
        em = cell / cellRatio;
    } else if (lf.height < 0) {
        em = -static_cast<double>(lf.height);
        cell = em * cellRatio;
    } else {
        // At 96 dpi this is 12 * 96 / 72 = 16 pixels.
        cell = std::lrint(12.0 * m_dpiY / 72.0);  // the classic default: 12 points
        em = cell / cellRatio;
    }
    const int32_t cellPixels = RoundToPixel(cell);
    m_ascent = RoundToPixel(cell * face.ascent / cellRatio);
    m_descent = cellPixels - m_ascent;

    const double aspect = static_cast<double>(m_dpiX) / m_dpiY;
    // A requested width scales against the face's average width at this em: em 16 with average
    // width 0.5 is naturally 8, so width 12 gives a stretch of 1.5.
    const double stretch = lf.width > 0 ? lf.width / (em * face.averageWidth) : 1.0;
    // Escapement is in tenths of a degree: 900 turns the text 90 degrees.
    const double angle = lf.escapement / 10.0 * kPi / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    FontState& f = *m_font;
    f.face = std::move(resolved);
    // Font space (em, y down) to device pixels: stretch, turn counter-clockwise
    // as seen on the page, then widen by the pixel aspect.
    cairo_matrix_init(&f.matrix, aspect * c * stretch * em, -s * stretch * em, aspect * s * em, c * em, 0, 0);
    f.downX = aspect * s;
    f.downY = c;
    // Documents never use outlines.
    f.large = !m_document && em * std::max(aspect, 1.0) * std::max(stretch, 1.0) > kLargestCachedGlyph;
    m_fontApplied = false;
}

void DeviceContext::ApplyFont() {
    // This needs a cairo context, which is why it runs lazily before each measurement or drawing,
    // not in RealizeFont.
    cairo_set_font_face(m_cr, m_font->face->face);
    cairo_set_font_matrix(m_cr, &m_font->matrix);
    m_fontApplied = true;
}

ColorRef DeviceContext::SetTextColor(ColorRef color) { return std::exchange(m_attributes.textColor, color & 0xffffff); }
ColorRef DeviceContext::SetBkColor(ColorRef color) { return std::exchange(m_attributes.bkColor, color & 0xffffff); }

int DeviceContext::SetBkMode(int mode) {
    // Any other mode is refused with 0 and changes nothing.
    if (mode != kTransparent && mode != kOpaque) return 0;
    return std::exchange(m_attributes.bkMode, mode);
}

uint32_t DeviceContext::SetTextAlign(uint32_t align) { return std::exchange(m_attributes.textAlign, align); }

Point DeviceContext::MoveTo(int32_t x, int32_t y) {
    Point previous = m_attributes.position;
    m_attributes.position = {x, y};
    // Inside a path, moving also starts a new subpath.
    if (m_inPath) cairo_move_to(m_cr, x, y);
    return previous;
}

int DeviceContext::GetDeviceCaps(int index) const {
    switch (index) {
        case kLogPixelsX: return m_dpiX;
        case kLogPixelsY: return m_dpiY;
        case kHorzRes:
        // Resolution and physical size are the same pixel counts here; an unknown index gives 0.
        case kPhysicalWidth: return m_width;
        case kVertRes:
        case kPhysicalHeight: return m_height;
        default: return 0;
    }
}

Size DeviceContext::GetTextExtent(std::string_view text) {
    std::string buffer;
    // The copy is NUL-terminated, as cairo requires. Measuring does not call EnsurePixels, so it
    // never allocates an image's pixels.
    const std::string terminated(ToValidUtf8(text, buffer));
    if (!m_fontApplied) ApplyFont();
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(cairo_get_scaled_font(m_cr), terminated.c_str(), &e);
    // The width is the length of the advance vector, so rotated text measures along its baseline.
    // The height is the font cell, not the ink.
    return {std::hypot(e.x_advance, e.y_advance), static_cast<double>(m_ascent + m_descent)};
}

bool DeviceContext::TextOut(int32_t x, int32_t y, std::string_view text) {
    std::string buffer;
    std::string_view utf8 = ToValidUtf8(text, buffer);
    const TextPlacement placement = DecodeTextAlign(m_attributes.textAlign);
    const bool updateCp = placement.updatesPosition;
    const Point ref = updateCp ? m_attributes.position : Point{x, y};
    // Empty text succeeds before any pixels are allocated, and leaves the current position alone.
    if (utf8.empty()) return true;
    EnsurePixels();
    if (!m_fontApplied) ApplyFont();
    cairo_scaled_font_t* font = cairo_get_scaled_font(m_cr);
    FontState& f = *m_font;

    double advanceX = 0;
    double advanceY = 0;
    // The advance is needed only to shift the text along its baseline, to move the current
    // position or to size the background cell; plain text skips measuring.
    if (placement.along != 0 || updateCp || m_attributes.bkMode == kOpaque) {
        // The scaled font wants a terminated string.
        if (buffer.empty()) buffer.assign(utf8);
        cairo_text_extents_t e;
        cairo_scaled_font_text_extents(font, buffer.c_str(), &e);
        advanceX = e.x_advance;
        advanceY = e.y_advance;
        utf8 = buffer;
    }
    const double down = placement.DownToBaseline(m_ascent, m_descent);
    const double along = placement.along;
    // The origin moves from the reference point down the cell to the baseline and back along the
    // baseline by the alignment's share of the advance.
    const double ox = ref.x + down * f.downX + along * advanceX;
    const double oy = ref.y + down * f.downY + along * advanceY;

    if (m_attributes.bkMode == kOpaque && !m_inPath) {
        // The cell behind the text, in the background colour.
        const double tx = ox - m_ascent * f.downX;
        const double ty = oy - m_ascent * f.downY;
        const double cell = m_ascent + m_descent;
        cairo_new_path(m_cr);
        cairo_move_to(m_cr, tx, ty);
        cairo_rel_line_to(m_cr, advanceX, advanceY);
        cairo_rel_line_to(m_cr, cell * f.downX, cell * f.downY);
        cairo_rel_line_to(m_cr, -advanceX, -advanceY);
        cairo_close_path(m_cr);
        SetSource(m_cr, m_attributes.bkColor);
        cairo_fill(m_cr);
    }

    cairo_glyph_t* glyphs = f.glyphs;
    int count = f.glyphCapacity;
    // cairo fills the buffer passed in when it is large enough and otherwise allocates a new
    // array. A new array replaces the kept one, and its size becomes the capacity.
    cairo_status_t status = cairo_scaled_font_text_to_glyphs(font, ox, oy, utf8.data(), static_cast<int>(utf8.size()),
                                                             &glyphs, &count, nullptr, nullptr, nullptr);
    if (status != CAIRO_STATUS_SUCCESS) return false;
    if (glyphs != f.glyphs) {
        if (f.glyphs != nullptr) cairo_glyph_free(f.glyphs);
        f.glyphs = glyphs;
        f.glyphCapacity = count;
    }
    SetSource(m_cr, m_attributes.textColor);
    if (f.large) {
        // Glyphs this big would be rasterised whole into the glyph cache;
        // as outlines only the part on the surface costs anything.
        cairo_new_path(m_cr);
        cairo_glyph_path(m_cr, glyphs, count);
        cairo_fill(m_cr);
    } else {
        cairo_show_glyphs(m_cr, glyphs, count);
    }

    if (updateCp) {
        // Only an alignment of 0 or -1 moves the position, by the whole advance forward or
        // backward; any other alignment leaves the position where it was.
        if (along == 0) {
            m_attributes.position = {RoundToPixel(ref.x + advanceX), RoundToPixel(ref.y + advanceY)};
        } else if (along == -1.0) {
            m_attributes.position = {RoundToPixel(ref.x - advanceX), RoundToPixel(ref.y - advanceY)};
        }
    }
    return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
}

double DeviceContext::PenOffset() const {
    const LogPen& pen = m_selected->pen->pen;
    // A width below 1 counts as 1; odd widths sit on pixel centres.
    int32_t width = pen.width < 1 ? 1 : pen.width;
    return (width % 2 == 1) ? 0.5 : 0.0;
}

void DeviceContext::ApplyPen() {
    const LogPen& pen = m_selected->pen->pen;
    const int32_t width = pen.width < 1 ? 1 : pen.width;
    cairo_set_line_width(m_cr, width);
    // Wide pens have round ends and joins; thin ones are exact pixel runs.
    cairo_set_line_cap(m_cr, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    // Thin pens join with miters, so corners stay square.
    cairo_set_line_join(m_cr, width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    SetSource(m_cr, pen.color);
}

bool DeviceContext::LineTo(int32_t x, int32_t y) {
    EnsurePixels();
    if (m_inPath) {
        // In a path the segment is only added, and the brush or a fill draws it later.
        cairo_line_to(m_cr, x, y);
    } else if (m_selected->pen->pen.style != kPenNull) {
        const double o = PenOffset();
        cairo_new_path(m_cr);
        cairo_move_to(m_cr, m_attributes.position.x + o, m_attributes.position.y + o);
        cairo_line_to(m_cr, x + o, y + o);
        ApplyPen();
        cairo_stroke(m_cr);
    }
    // The position moves even with a null pen.
    m_attributes.position = {x, y};
    return true;
}

bool DeviceContext::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    EnsurePixels();
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const double w = static_cast<double>(right) - left;
    const double h = static_cast<double>(bottom) - top;
    if (m_inPath) {
        // Within a path the rectangle spans right - left by bottom - top, with no pen inset.
        cairo_rectangle(m_cr, left, top, w, h);
        return true;
    }
    const LogBrush& brush = m_selected->brush->brush;
    if (brush.style != kBrushNull) {
        cairo_new_path(m_cr);
        // The fill leaves out the right and bottom edges: left 0 and right 10 fill pixels 0..9.
        cairo_rectangle(m_cr, left, top, w, h);
        SetSource(m_cr, brush.color);
        cairo_fill(m_cr);
    }
    if (m_selected->pen->pen.style != kPenNull) {
        // The pen runs along the outermost pixels of the box.
        const double o = PenOffset();
        cairo_new_path(m_cr);
        // A one-pixel pen on left 0 and right 10 strokes from 0.5 to 9.5, covering pixels 0 and 9.
        cairo_rectangle(m_cr, left + o, top + o, std::max(w - 1, 0.0), std::max(h - 1, 0.0));
        ApplyPen();
        // Butt caps replace the round ones ApplyPen sets, so wide-pen corners come from the joins.
        cairo_set_line_cap(m_cr, CAIRO_LINE_CAP_BUTT);
        cairo_stroke(m_cr);
    }
    return true;
}

bool DeviceContext::AngleArc(int32_t x, int32_t y, uint32_t radius, float startDegrees, float sweepDegrees) {
    // A radius that a signed number would read as negative is refused.
    if (radius > static_cast<uint32_t>(INT32_MAX) || !std::isfinite(startDegrees) || !std::isfinite(sweepDegrees)) {
        return false;
    }
    EnsurePixels();
    const double r = radius;
    const double a1 = startDegrees * kPi / 180.0;
    const double a2 = (static_cast<double>(startDegrees) + sweepDegrees) * kPi / 180.0;
    const double endX = x + r * std::cos(a2);
    // y is subtracted because the page's y axis points down.
    const double endY = y - r * std::sin(a2);
    // Page angles grow counter-clockwise with y pointing down; cairo's grow clockwise.
    auto addArc = [&](double o) {
        if (r <= 0) {
            // A zero radius leaves just a line to the centre.
            cairo_line_to(m_cr, x + o, y + o);
        } else if (sweepDegrees >= 0) {
            // cairo_arc and cairo_arc_negative add a line from the current point to the arc's
            // start, so the segment from the current position is drawn too.
            cairo_arc_negative(m_cr, x + o, y + o, r, -a1, -a2);
        } else {
            cairo_arc(m_cr, x + o, y + o, r, -a1, -a2);
        }
    };
    if (m_inPath) {
        addArc(0);
    } else if (m_selected->pen->pen.style != kPenNull) {
        const double o = PenOffset();
        cairo_new_path(m_cr);
        cairo_move_to(m_cr, m_attributes.position.x + o, m_attributes.position.y + o);
        addArc(o);
        ApplyPen();
        cairo_stroke(m_cr);
    }
    // The position ends on the arc's end even when nothing was drawn.
    m_attributes.position = {RoundToPixel(endX), RoundToPixel(endY)};
    return true;
}

bool DeviceContext::BeginPath() {
    // Pixels are allocated before the path starts, because allocating later would attach a new
    // cairo context and lose the path.
    EnsurePixels();
    cairo_new_path(m_cr);
    // The path starts at the current position.
    cairo_move_to(m_cr, m_attributes.position.x, m_attributes.position.y);
    m_inPath = true;
    return true;
}

bool DeviceContext::EndPath() {
    if (!m_inPath) return false;
    m_inPath = false;
    if (m_path != nullptr) cairo_path_destroy(static_cast<cairo_path_t*>(m_path));
    // The path is copied out, so later drawing cannot disturb it. Only the latest path is kept.
    m_path = cairo_copy_path(m_cr);
    cairo_new_path(m_cr);
    return true;
}

bool DeviceContext::FillPath() {
    // Fails while a path is open or when none was saved.
    if (m_inPath || m_path == nullptr) return false;
    auto* path = static_cast<cairo_path_t*>(m_path);
    // The saved path is used up even when a null brush draws nothing.
    m_path = nullptr;
    const LogBrush& brush = m_selected->brush->brush;
    if (brush.style != kBrushNull) {
        cairo_new_path(m_cr);
        cairo_append_path(m_cr, path);
        // Even-odd is used for this fill only, and winding, cairo's default, comes back after it.
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_EVEN_ODD);
        SetSource(m_cr, brush.color);
        cairo_fill(m_cr);
        cairo_set_fill_rule(m_cr, CAIRO_FILL_RULE_WINDING);
    }
    cairo_path_destroy(path);
    return true;
}

bool DeviceContext::EndPage() {
    if (!m_document || m_finished || m_borrowed) return false;
    cairo_show_page(m_cr);
    pictures::PageEnded(m_surface);
    return cairo_status(m_cr) == CAIRO_STATUS_SUCCESS;
}

std::string DeviceContext::DrawingFailure() const {
    cairo_status_t status = m_cr != nullptr ? cairo_status(m_cr) : CAIRO_STATUS_SUCCESS;
    // The context's error comes first, then the surface's, and an empty string means neither
    // failed.
    if (status == CAIRO_STATUS_SUCCESS && m_surface != nullptr) status = cairo_surface_status(m_surface);
    return status == CAIRO_STATUS_SUCCESS ? std::string() : cairo_status_to_string(status);
}

bool DeviceContext::EndDoc() {
    if (!m_document || m_finished || m_borrowed) return false;
    // The flag is set first, so a second EndDoc and the destructor do not finish the surface
    // again.
    m_finished = true;
    cairo_surface_finish(m_surface);
    return cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
}

}  // namespace gdi
