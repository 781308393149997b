/*
 * Implements the late-bound PDF writer on cairo: each dispatch identifier maps to a method that
 * draws on one open PDF surface whose user space is scaled to inches from the top-left corner.
 * OpenDocument creates the surface, its cairo context and the FileWriter that receives cairo's
 * output. Every drawing call goes through Page(), which fails while no document is open. Finish
 * tears all of it down and reports write failures. Text takes the selected face through
 * ResolveSelectedFace and GlyphLayout, with cairo's own text calls as the fallback, and
 * m_appliedFace and m_source remember what was last set on the context so it is not set again.
 */
#include "components/pdfwriter/kvrpdf.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "components/pdfwriter/page_device_context.h"
#include "components/pdfwriter/placed_pictures.h"
#include "platform/pictures/picture.h"
#include "platform/automation/automation_error.h"
#include "platform/codepage/utf8_or_ansi.h"
#include "platform/files/file_writer.h"
#include "platform/files/native_path.h"
#include "platform/files/temp_folder.h"
#include "platform/gdi/font_faces.h"
#include "platform/gdi/font_options.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/text_alignment.h"
#include "platform/gdi/text_encoding.h"
#include "platform/settings/settings.h"

namespace kvrpdf {
namespace {

using automation::Arguments;
using automation::AutomationError;
using automation::Variant;

constexpr double kPointsPerInch = 72.0;
constexpr double kThinnestLine = 0.25;  // points
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kSmallestFontSize = -32768;  // points, the range of a report's Font size
constexpr int32_t kLargestFontSize = 32767;

// Clamps to 0..255, then maps to cairo's 0 to 1 range: 128 gives 128/255, about 0.502, and 300
// gives 1.
double Component(int16_t v) { return std::clamp<int>(v, 0, 255) / 255.0; }

// The file an open document's surface writes into, kept as its user data.
const cairo_user_data_key_t kFileKey{};
// Only kFileKey's address matters to cairo. This works only while the surface from OpenDocument
// lives, because the destroy callback deletes the FileWriter when the surface is destroyed.
files::FileWriter& FileOf(cairo_surface_t* surface) {
    return *static_cast<files::FileWriter*>(cairo_surface_get_user_data(surface, &kFileKey));
}

}  // namespace

// The table is built before any call can arrive, once per writer.
KVRPDF::KVRPDF() : m_pictures(std::make_unique<PlacedPictures>()) { BuildDispatchTable(); }

KVRPDF::~KVRPDF() {
    // Finish may throw and a destructor must not, so only AutomationError is caught here.
    try {
        Finish();
    } catch (const AutomationError&) {
        // A writer going away has no caller to tell that its file failed.
    }
    // Releases the reference ResolveSelectedFace took; the resolved face outlives documents, so it
    // is released only here.
    if (m_resolvedFace != nullptr) cairo_font_face_destroy(m_resolvedFace);
}

// Each entry gives an identifier, a name, its argument count, its flags and a lambda that converts
// the Variant arguments. s reads a Single and i16 an Int16 at a position. Identifier 13 is not
// registered.
void KVRPDF::BuildDispatchTable() {
    auto s = [](Arguments a, size_t i) { return a[i].ToSingle(); };
    auto i16 = [](Arguments a, size_t i) { return a[i].ToInt16(); };
    m_dispatch
        .Add(kOpenDocument, "OpenDocument", 1, automation::kTakesLocalPaths,
             [this](Arguments a) {
                 OpenDocument(a[0].ToString());
                 return Variant();
             })
        .Add(kCloseDocument, "CloseDocument", 0, automation::kNoFlags,
             [this](Arguments) {
                 CloseDocument();
                 return Variant();
             })
        .Add(kWriteText, "WriteText", 3, automation::kNoFlags,
             [this](Arguments a) {
                 WriteText(a[0].ToString(), a[1].ToDouble(), a[2].ToDouble());
                 return Variant();
             })
        .Add(kSelectFont, "SelectFont", 4, automation::kNoFlags,
             [this, s, i16](Arguments a) {
                 SelectFont(a[0].ToString(), i16(a, 1), a[2].ToInt32(), s(a, 3));
                 return Variant();
             })
        .Add(kSelectColor, "SelectColor", 3, automation::kNoFlags,
             [this, i16](Arguments a) {
                 SelectColor(i16(a, 0), i16(a, 1), i16(a, 2));
                 return Variant();
             })
        .Add(kFillRectangle, "FillRectangle", 7, automation::kNoFlags,
             [this, s, i16](Arguments a) {
                 FillRectangle(s(a, 0), s(a, 1), s(a, 2), s(a, 3), i16(a, 4), i16(a, 5), i16(a, 6));
                 return Variant();
             })
        .Add(kFillRoundRectangle, "FillRoundRectangle", 9, automation::kNoFlags,
             [this, s, i16](Arguments a) {
                 FillRoundRectangle(s(a, 0), s(a, 1), s(a, 2), s(a, 3), s(a, 4), s(a, 5), i16(a, 6), i16(a, 7),
                                    i16(a, 8));
                 return Variant();
             })
        .Add(kPlaceImage, "PlaceImage", 5, automation::kTakesLocalPaths,
             [this, s](Arguments a) {
                 PlaceImage(a[0].ToString(), s(a, 1), s(a, 2), s(a, 3), s(a, 4));
                 return Variant();
             })
        .Add(kDrawLine, "DrawLine", 8, automation::kNoFlags,
             [this, s, i16](Arguments a) {
                 DrawLine(s(a, 0), s(a, 1), s(a, 2), s(a, 3), i16(a, 4), i16(a, 5), i16(a, 6), s(a, 7));
                 return Variant();
             })
        .Add(kDrawRectangle, "DrawRectangle", 8, automation::kNoFlags,
             [this, s, i16](Arguments a) {
                 DrawRectangle(s(a, 0), s(a, 1), s(a, 2), s(a, 3), i16(a, 4), i16(a, 5), i16(a, 6), s(a, 7));
                 return Variant();
             })
        .Add(kDrawRoundRectangle, "DrawRoundRectangle", 10, automation::kNoFlags,
             [this, s, i16](Arguments a) {
                 DrawRoundRectangle(s(a, 0), s(a, 1), s(a, 2), s(a, 3), s(a, 4), s(a, 5), i16(a, 6), i16(a, 7),
                                    i16(a, 8), s(a, 9));
                 return Variant();
             })
        .Add(kNewPage, "NewPage", 0, automation::kNoFlags,
             [this](Arguments) {
                 NewPage();
                 return Variant();
             })
        .Add(kGetTempFolder, "GetTempFolder", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetTempFolder()); })
        .Add(kGetPageDC, "GetPageDC", 0, automation::kNoFlags, [this](Arguments) { return Variant(GetPageDC()); })
        .Add(kWriteAlignedText, "WriteAlignedText", 4, automation::kNoFlags, [this, i16](Arguments a) {
            WriteAlignedText(a[0].ToString(), a[1].ToDouble(), a[2].ToDouble(), i16(a, 3));
            return Variant();
        })
        .Add(kSetDocumentInfo, "SetDocumentInfo", 2, automation::kNoFlags, [this](Arguments a) {
            SetDocumentInfo(a[0].ToString(), a[1].ToString());
            return Variant();
        });
}

// Only stored: the values reach a file in OpenDocument, so a call made after opening affects the
// next document, not the open one.
void KVRPDF::SetDocumentInfo(const std::string& title, const std::string& author) {
    // cairo refuses text that is not UTF-8, and with it the whole file.
    m_title = codepage::Utf8OrAnsi(title);
    m_author = codepage::Utf8OrAnsi(author);
}

// The path is checked before the open document is finished, so a bad path leaves the current file
// open; if Finish throws, no new file is started.
void KVRPDF::OpenDocument(const std::string& path) {
    files::CheckPathText(path);
    Finish();
    // The sheet is the paper setting's (Letter unless chosen); positions stay
    // in inches from its top-left corner.
    const settings::Settings& chosen = settings::Current();
    // Written through a file of our own, which goes with the surface:
    // cairo's own file output takes a full disk for success and leaves an
    // empty or cut file.
    auto file = std::make_unique<files::FileWriter>(path);
    // cairo's write callback; a refused write turns cairo's status into a write error, which
    // Finish later sees.
    auto write = [](void* closure, const unsigned char* data, unsigned int length) {
        return static_cast<files::FileWriter*>(closure)->Write(data, length) ? CAIRO_STATUS_SUCCESS
                                                                             : CAIRO_STATUS_WRITE_ERROR;
    };
    // cairo runs this when the surface is destroyed, which makes the surface the FileWriter's
    // owner once the user data is attached.
    auto destroy = [](void* closure) { delete static_cast<files::FileWriter*>(closure); };
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(write, file.get(), chosen.pdfPaperWidth, chosen.pdfPaperHeight);
    // On failure cairo returns an error surface rather than null, so destroying it is still valid.
    // If set_user_data failed, destroy was never attached, and the unique_ptr still deletes the
    // file.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &kFileKey, file.get(), destroy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        file->Discard();
        throw AutomationError::PathFileAccess();
    }
    file.release();  // the surface's now
    // Metadata goes on the surface before any page is written; empty title or author is skipped.
    if (!m_title.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, m_title.c_str());
    if (!m_author.empty()) cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_AUTHOR, m_author.c_str());
    m_surface = surface;
    m_cr = cairo_create(surface);
    m_path = path;
    m_pageWidth = chosen.pdfPaperWidth / kPointsPerInch;
    m_pageHeight = chosen.pdfPaperHeight / kPointsPerInch;
    // The new context has none of the old one's font or colour, so both caches are cleared.
    m_appliedFace = nullptr;
    m_source = -1;
    // Inches from the top-left corner.
    cairo_scale(m_cr, kPointsPerInch, kPointsPerInch);
    gdi::SetTextLayoutOptions(m_cr);
}

// Returns at once when no context is open, so repeated calls are harmless. The page device context
// draws on the surface and goes first. Destroying the context and finishing the surface flushes
// the rest of the PDF through the write callback, so cairo's status is only final after
// cairo_surface_finish.
void KVRPDF::Finish() {
    if (m_cr == nullptr) return;
    m_pageDC.reset();
    cairo_destroy(m_cr);
    m_cr = nullptr;
    cairo_surface_finish(m_surface);
    const bool ok = cairo_surface_status(m_surface) == CAIRO_STATUS_SUCCESS;
    // A failure is held rather than thrown at once, so the surface (and with it the FileWriter) is
    // destroyed and the pictures are cleared before the caller hears of it.
    std::exception_ptr failed;
    try {
        // The system's reason first: a refused write also fails cairo.
        files::FileWriter& file = FileOf(m_surface);
        file.Finish();
        if (!ok) {
            file.Discard();
            throw AutomationError::PathFileAccess();
        }
    } catch (const AutomationError&) {
        failed = std::current_exception();
    }
    // This runs the destroy callback and deletes the FileWriter; m_surface is nulled so nothing
    // reaches it through FileOf afterwards.
    cairo_surface_destroy(m_surface);
    m_surface = nullptr;
    if (m_pictures) m_pictures->Clear();
    if (failed) std::rethrow_exception(failed);
}

void KVRPDF::CloseDocument() { Finish(); }

// Every drawing entry point calls this first, so none of them touches a null context.
cairo_t* KVRPDF::Page() {
    if (m_cr == nullptr) throw AutomationError::InvalidCall();
    return m_cr;
}

void KVRPDF::NewPage() {
    cairo_show_page(Page());
    // The context's target is m_surface; the picture bookkeeping for that surface is told the page
    // ended.
    pictures::PageEnded(cairo_get_target(m_cr));
    // A file that can take no more fails now, not after every later page is drawn.
    if (FileOf(m_surface).Failed()) Finish();
}

void KVRPDF::SelectFont(const std::string& face, int16_t bold, int32_t size, float angle) {
    // A report's Font line carries a 16-bit size; anything beyond that comes
    // from a script, and cairo does not clean up after sizes that large.
    if (size < kSmallestFontSize || size > kLargestFontSize) {
        throw AutomationError(5, "Font size " + std::to_string(size) + " is outside " +
                                     std::to_string(kSmallestFontSize) + " to " + std::to_string(kLargestFontSize));
    }
    // Only the selection is stored; the face is resolved lazily on the next text call.
    m_face = face;
    // Only 1 selects bold: -1 or 2 select the regular weight.
    m_bold = bold == 1;
    m_size = size;
    m_angle = angle;
}

void KVRPDF::SelectColor(int16_t red, int16_t green, int16_t blue) {
    m_red = red;
    m_green = green;
    m_blue = blue;
}

void KVRPDF::SetSource(int red, int green, int blue) {
    // Most runs of text and boxes share a colour: a new source pattern per
    // call would cost more than the drawing.
    const int32_t packed = std::clamp(red, 0, 255) | std::clamp(green, 0, 255) << 8 | std::clamp(blue, 0, 255) << 16;
    if (packed == m_source) return;
    cairo_set_source_rgb(m_cr, Component(static_cast<int16_t>(std::clamp(red, 0, 255))),
                         Component(static_cast<int16_t>(std::clamp(green, 0, 255))),
                         Component(static_cast<int16_t>(std::clamp(blue, 0, 255))));
    m_source = packed;
}

void KVRPDF::ResolveSelectedFace() {
    // Resolves only when nothing is resolved yet or the name or bold flag changed; size and angle
    // play no part.
    if (m_resolvedFace != nullptr && m_resolvedBold == m_bold && m_resolvedName == m_face) return;
    const std::shared_ptr<const gdi::FaceInfo> resolved = gdi::ResolveFace(m_face, m_bold, false);
    const gdi::FaceInfo& face = *resolved;
    // Our own reference: the face stays valid whatever the face cache does.
    cairo_font_face_t* referenced = cairo_font_face_reference(face.face);
    // Taking the new reference before releasing the old one keeps the face alive when the resolver
    // returns the same face object.
    if (m_resolvedFace != nullptr) cairo_font_face_destroy(m_resolvedFace);
    m_resolvedFace = referenced;
    m_resolvedName = m_face;
    m_resolvedBold = m_bold;
    m_resolvedAscent = face.ascent;
    m_resolvedDescent = face.descent;
}

void KVRPDF::WriteText(const std::string& text, double x, double y) { WriteAlignedText(text, x, y, static_cast<int16_t>(gdi::kTaBottom)); }

void KVRPDF::WriteAlignedText(const std::string& text, double x, double y, int16_t alignment) {
    cairo_t* cr = Page();
    std::string buffer;
    const std::string_view utf8 = gdi::ToValidUtf8(text, buffer);
    // Empty text and non-finite positions write nothing, but they still need an open document,
    // since Page has already run.
    if (utf8.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    ResolveSelectedFace();
    // The size is the height of the character cell, as on the screen.
    const double cell = std::fabs(m_size) / kPointsPerInch;
    // em is the font size whose ascent plus descent fills the cell. A 10-point size is 10/72 ≈
    // 0.139 inch; with ascent 0.9 and descent 0.25 (sum 1.15), em ≈ 0.121 inch. A negative size
    // counts as its magnitude.
    const double em = cell / (m_resolvedAscent + m_resolvedDescent);
    if (!(em > 0) || !std::isfinite(em)) return;  // a zero size writes nothing
    SetSource(m_red, m_green, m_blue);

    // The same reading of the flags as a device context's.
    const gdi::TextPlacement placement = gdi::DecodeTextAlign(static_cast<uint32_t>(static_cast<int32_t>(alignment)));
    // down is the distance from the reference point to the baseline, from the em-scaled ascent and
    // descent.
    const double down = placement.DownToBaseline(em * m_resolvedAscent, em * m_resolvedDescent);
    const double along = placement.along;

    const bool turned = m_angle != 0;
    // Turned text moves the origin to (x, y) and turns the axes, so the baseline offset and the
    // alignment shift act along the turned base line. The angle is negated because y grows
    // downward, which makes a positive m_angle turn counter-clockwise on the page.
    if (turned) {
        cairo_save(cr);
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -m_angle * kPi / 180.0);
        m_appliedFace = nullptr;  // the restore below drops the font
    }
    const double originX = turned ? 0 : x;
    const double originY = (turned ? 0 : y) + down;
    // The font is set on the context only when the face or size changed since it was last set.
    if (m_appliedFace != m_resolvedFace || m_appliedSize != em) {
        cairo_set_font_face(cr, m_resolvedFace);
        cairo_set_font_size(cr, em);
        m_appliedFace = m_resolvedFace;
        m_appliedSize = em;
    }
    // Glyphs laid out once per run here, not by cairo's text API.
    double advance = 0;
    // advance is in user units (inches). Every glyph moves along x by along times the run's
    // advance: along -0.5 with a 2-inch advance shifts the run 1 inch left.
    if (m_layout.Layout(m_resolvedFace, utf8, em, originX, originY, m_placed, &advance)) {
        const double shift = along * advance;
        // Reused across calls on this thread to avoid one allocation per run.
        thread_local std::vector<cairo_glyph_t> glyphs;
        glyphs.resize(m_placed.size());
        for (size_t i = 0; i < m_placed.size(); ++i) {
            glyphs[i] = {m_placed[i].index, m_placed[i].x + shift, m_placed[i].y};
        }
        cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    } else {
        // Layout declined the face. cairo_show_text needs a terminated string, and cairo's own
        // extents supply the advance for the alignment shift.
        const std::string terminated(utf8);
        double shift = 0;
        if (along != 0) {
            cairo_text_extents_t extents;
            cairo_text_extents(cr, terminated.c_str(), &extents);
            shift = along * extents.x_advance;
        }
        cairo_move_to(cr, originX + shift, originY);
        cairo_show_text(cr, terminated.c_str());
    }
    if (turned) {
        // Restore brings back the font state from before the save, so the applied-font cache is
        // cleared, and m_source is reset so the next SetSource sets the colour anew.
        cairo_restore(cr);
        m_appliedFace = nullptr;
        m_source = -1;
    }
}

// Each fill takes its own colour, not the one SelectColor chose.
void KVRPDF::FillRectangle(float x, float y, float width, float height, int16_t red, int16_t green, int16_t blue) {
    cairo_t* cr = Page();
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    SetSource(red, green, blue);
    cairo_fill(cr);
}

// Negative sizes are flipped: x 5 with w -2 becomes x 3, w 2. Each radius is clamped to half its
// side, so rx 3 on a 2-inch width becomes 1. A zero or NaN radius gives a plain rectangle.
void KVRPDF::RoundRectPath(double x, double y, double w, double h, double rx, double ry) {
    cairo_t* cr = m_cr;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    rx = std::min(std::fabs(rx), w / 2);
    ry = std::min(std::fabs(ry), h / 2);
    cairo_new_path(cr);
    if (!(rx > 0) || !(ry > 0)) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Each corner is a quarter of a unit circle scaled to rx by ry. Restore undoes the scale but
    // keeps the path already added. Each cairo_arc joins its start to the previous corner with a
    // straight edge, which draws the sides.
    auto corner = [&](double cx, double cy, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    // Corners go top-right, bottom-right, bottom-left, top-left, with angles increasing clockwise
    // on the page because y points down.
    corner(x + w - rx, y + ry, -kPi / 2, 0);
    corner(x + w - rx, y + h - ry, 0, kPi / 2);
    corner(x + rx, y + h - ry, kPi / 2, kPi);
    corner(x + rx, y + ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void KVRPDF::FillRoundRectangle(float x, float y, float width, float height, float radiusX, float radiusY,
                                int16_t red, int16_t green, int16_t blue) {
    cairo_t* cr = Page();
    RoundRectPath(x, y, width, height, radiusX, radiusY);
    SetSource(red, green, blue);
    cairo_fill(cr);
}

void KVRPDF::Stroke(int16_t red, int16_t green, int16_t blue, float lineWidth) {
    // Callers have already called Page(), so m_cr is not null here.
    cairo_t* cr = m_cr;
    // User space is inches, so points are divided by 72: 1 point is about 0.0139 inch. Widths
    // below 0.25, NaN or infinite become 0.25 point.
    const double points = std::isfinite(lineWidth) ? std::max<double>(lineWidth, kThinnestLine) : kThinnestLine;
    cairo_set_line_width(cr, points / kPointsPerInch);
    // A printer's pen: round ends and joins.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetSource(red, green, blue);
    cairo_stroke(cr);
}

void KVRPDF::DrawLine(float x1, float y1, float x2, float y2, int16_t red, int16_t green, int16_t blue,
                      float lineWidth) {
    cairo_t* cr = Page();
    cairo_new_path(cr);
    cairo_move_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    Stroke(red, green, blue, lineWidth);
}

void KVRPDF::DrawRectangle(float x, float y, float width, float height, int16_t red, int16_t green, int16_t blue,
                           float lineWidth) {
    cairo_t* cr = Page();
    cairo_new_path(cr);
    cairo_rectangle(cr, x, y, width, height);
    Stroke(red, green, blue, lineWidth);
}

void KVRPDF::DrawRoundRectangle(float x, float y, float width, float height, float radiusX, float radiusY,
                                int16_t red, int16_t green, int16_t blue, float lineWidth) {
    // Called only for its check, since RoundRectPath uses m_cr directly.
    Page();
    RoundRectPath(x, y, width, height, radiusX, radiusY);
    Stroke(red, green, blue, lineWidth);
}

std::string KVRPDF::GetTempFolder() {
    std::string folder = files::ProcessTempFolder().string();
    // Adds the trailing slash when the folder lacks one.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

int32_t KVRPDF::GetPageDC() {
    Page();
    // Made once per document and dropped by Finish; each call selects the current font and colour
    // into it before returning its handle.
    if (!m_pageDC) m_pageDC = std::make_unique<PageDeviceContext>(m_surface, m_pageWidth, m_pageHeight);
    return static_cast<int32_t>(m_pageDC->Offer(m_face, m_bold, m_size, m_angle, gdi::Rgb(m_red, m_green, m_blue)));
}

std::shared_ptr<automation::Dispatch> CreateWriter() { return std::make_shared<KVRPDF>(); }

}  // namespace kvrpdf
