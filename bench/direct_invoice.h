/*
 * ParseReport turns the report's caret-separated lines into a vector of Op records, and
 * DirectDrawer walks that vector into a cairo PDF surface scaled so that one user unit is an inch.
 * GlyphCache is owned by the caller and can serve several documents; it supplies glyph indices and
 * unscaled advances so Text places every glyph itself. Font and Color ops only change the drawer's
 * current face, cell height and colour, which later Text ops and barcode captions read, so the
 * order of ops matters. Faces are kept alive by Op::faceRef and DirectDrawer::m_arial while their
 * raw pointers serve as cache keys.
 */
#pragma once
// The comparison program of the PDF and print benchmarks: a report drawn by
// plain cairo calls at their best, with the same content the control draws.
// Text as glyphs laid out over the FreeType face (advances looked up once),
// shapes as cairo figures, the logo decoded once per document and painted on
// every page (so the file holds it once), a Code 39 symbol as one white box
// and one filled path of bars, and a PDF417 symbol encoded by zint and
// painted as one image of its modules without smoothing, each with its
// caption.

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "components/pdf417/pdf417_symbol.h"
#include "pagecontrol/barcode/barcode39.h"
#include "pagecontrol/document/text_functions.h"
#include "platform/automation/conversions.h"
#include "platform/gdi/font_faces.h"

namespace benchdirect {

namespace fs = std::filesystem;
// Used for the quarter-arc angles in RoundRectPath.
inline constexpr double kPi = 3.14159265358979323846;

// One drawing command; v holds its numbers by position and their meaning depends on kind (shapes:
// x, y, width, height, then red, green, blue, then pen width).
struct Op {
    enum Kind { Font, Color, Text, FillRect, Rect, Line, RoundRect, FillRoundRect, PageBreak, Image, BarCode, TwoD } kind;
    std::string text;
    std::string data;
    // Zero-initialised, so a field the line leaves out reads as 0.
    std::array<double, 10> v{};
    std::shared_ptr<const gdi::FaceInfo> faceRef;  // keeps face alive
    // Borrowed from faceRef; a copied Op shares ownership, so the pointer stays valid as long as
    // any copy lives.
    const gdi::FaceInfo* face = nullptr;
    // Read only by Text: 10 and 6 are special, any other value means bottom-left.
    int align = 0;
};

// The report's lines as drawing operations (pictures name a local PNG file).
inline std::vector<Op> ParseReport(const std::string& report, const fs::path& logoPng) {
    std::vector<Op> ops;
    size_t start = 0;
    // A missing or empty field yields 0.0, so short lines never index past the field list.
    auto num = [](const std::vector<std::string>& f, size_t i) {
        return i < f.size() && !f[i].empty() ? automation::TextToDouble(f[i]) : 0.0;
    };
    // The <= lets a last line with no CRLF be parsed: for "A\r\nB" the second pass finds npos,
    // takes "B", and start becomes 6, which ends the loop.
    while (start <= report.size()) {
        size_t end = report.find("\r\n", start);
        if (end == std::string::npos) end = report.size();
        const std::vector<std::string> f = tessera::SplitFields(std::string_view(report).substr(start, end - start));
        start = end + 2;
        Op op;
        const std::string& w = f[0];
        if (w == "PageBreak") {
            op.kind = Op::PageBreak;
        } else if (w == "Font") {
            op.kind = Op::Font;
            // A third field of exactly "1" passes true as ResolveFace's first flag; the fourth
            // field is the size in points.
            op.faceRef = gdi::ResolveFace(f[1], f[2] == "1", false);
            op.face = op.faceRef.get();
            op.v[0] = num(f, 3);
        } else if (w == "Color") {
            op.kind = Op::Color;
            // Components stay 0 to 255 here and are divided by 255 when drawn.
            for (size_t i = 0; i < 3; ++i) op.v[i] = num(f, i + 1);
        } else if (w == "Text") {
            op.kind = Op::Text;
            op.text = tessera::UnescapeText(f[1]);
            op.v[0] = num(f, 2);
            op.v[1] = num(f, 3);
            op.align = static_cast<int>(num(f, 4));
        } else if (w == "FillRect" || w == "Rect" || w == "Line" || w == "RoundRect" || w == "FillRoundRect") {
            op.kind = w == "FillRect"    ? Op::FillRect
                      : w == "Rect"      ? Op::Rect
                      : w == "Line"      ? Op::Line
                      : w == "RoundRect" ? Op::RoundRect
                                         : Op::FillRoundRect;
            // Numbers are copied by position after the command word, and at most ten are kept.
            for (size_t i = 0; i + 1 < f.size() && i < op.v.size(); ++i) op.v[i] = num(f, i + 1);
        } else if (w == "Image") {
            op.kind = Op::Image;
            // The line's own file field is ignored: every picture draws logoPng, placed by fields
            // 2 to 5.
            op.text = logoPng.string();
            for (size_t i = 0; i < 4; ++i) op.v[i] = num(f, i + 2);
        } else if (w == "BarCode") {
            op.kind = Op::BarCode;
            op.text = f[1];
            op.v[0] = num(f, 2);
            op.v[1] = num(f, 3);
            // Field 5 is the total height, bars plus caption; field 4 is skipped.
            op.v[2] = num(f, 5);
        } else if (w == "2D") {
            op.kind = Op::TwoD;
            // Nine numbers, then the caption in field 10 and the encoded data in field 11.
            for (size_t i = 0; i < 9; ++i) op.v[i] = num(f, i + 1);
            op.text = tessera::UnescapeText(f[10]);
            op.data = tessera::UnescapeText(f[11]);
        } else {
            // Unknown words add no op; start has already moved past the line.
            continue;
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

// Glyph indices and advances (in ems) per face, looked up once.
struct GlyphCache {
    struct Entry {
        unsigned long index = 0;
        // -1 marks an empty slot, because a looked-up advance is never negative.
        double advance = -1;
    };
    // Searched linearly; each face's table is indexed by the character's low seven bits.
    std::vector<std::pair<const gdi::FaceInfo*, std::array<Entry, 128>>> faces;
    // A size-1 scaled font per face, made on first use and used only to reach its FreeType face;
    // the destructor frees them.
    std::unordered_map<const gdi::FaceInfo*, cairo_scaled_font_t*> unitFonts;
    // Memo of the last face's table, so runs of lookups in one face skip the search.
    const gdi::FaceInfo* lastFace = nullptr;
    std::array<Entry, 128>* lastTable = nullptr;

    GlyphCache() { faces.reserve(16); }
    ~GlyphCache() {
        for (auto& [face, font] : unitFonts) cairo_scaled_font_destroy(font);
    }

    Entry Lookup(const gdi::FaceInfo* face, char32_t c) {
        if (face != lastFace) {
            lastTable = nullptr;
            for (auto& [f, t] : faces) {
                if (f == face) lastTable = &t;
            }
            if (lastTable == nullptr) lastTable = &faces.emplace_back(face, std::array<Entry, 128>{}).second;
            lastFace = face;
        }
        Entry& slot = (*lastTable)[c & 0x7f];
        // A filled slot is answered without touching FreeType.
        if (slot.advance >= 0) return slot;
        cairo_scaled_font_t*& unit = unitFonts[face];
        if (unit == nullptr) {
            cairo_matrix_t m, ctm;
            cairo_matrix_init_identity(&m);
            cairo_matrix_init_identity(&ctm);
            cairo_font_options_t* o = cairo_font_options_create();
            // Identity font and device matrices give a font of size 1.
            unit = cairo_scaled_font_create(face->face, &m, &ctm, o);
            cairo_font_options_destroy(o);
        }
        // Locking gives the FreeType face behind cairo's font; it is unlocked before returning.
        FT_Face ft = cairo_ft_scaled_font_lock_face(unit);
        Entry e{FT_Get_Char_Index(ft, c), 0};
        FT_Fixed adv = 0;
        // NO_SCALE reports the advance in font units, so dividing by units_per_EM gives ems: 1024
        // units on a 2048-unit em is 0.5. If the call fails, adv stays 0.
        FT_Get_Advance(ft, static_cast<FT_UInt>(e.index), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv);
        e.advance = static_cast<double>(adv) / ft->units_per_EM;
        cairo_ft_scaled_font_unlock_face(unit);
        slot = e;
        return e;
    }
};

// Four quarter arcs of an ellipse with radii rx and ry, starting at the top-right corner;
// cairo_arc joins each arc to the previous one with a straight edge, and cairo_new_path keeps it
// from joining an earlier path.
inline void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    cairo_new_path(cr);
    auto corner = [&](double cx, double cy, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        // The scale turns the unit circle into the ellipse; restoring the matrix keeps the arc
        // already added to the path.
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    corner(x + w - rx, y + ry, -kPi / 2, 0);
    corner(x + w - rx, y + h - ry, 0, kPi / 2);
    corner(x + rx, y + h - ry, kPi / 2, kPi);
    corner(x + rx, y + ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// Draws the operations into a PDF file, in inches.
class DirectDrawer {
public:
    // The cache is held by reference and must outlive the drawer.
    explicit DirectDrawer(GlyphCache& cache) : m_cache(cache) {}

    void Draw(const std::vector<Op>& ops, const fs::path& out) {
        // 612 by 792 points is 8.5 by 11 inches; the scale by 72 below makes every op's numbers
        // inches.
        cairo_surface_t* surface = cairo_pdf_surface_create(out.c_str(), 612, 792);
        m_cr = cairo_create(surface);
        cairo_scale(m_cr, 72, 72);
        // Each document starts in Arial with a 10-point cell and black text, so nothing carries
        // over from a previous Draw.
        m_arial = gdi::ResolveFace("Arial", false, false);
        m_face = m_arial.get();
        m_cell = 10.0 / 72;
        m_rgb = {0, 0, 0};
        cairo_surface_t* logo = nullptr;  // decoded once per document
        for (const Op& op : ops) {
            switch (op.kind) {
                case Op::PageBreak: cairo_show_page(m_cr); break;
                case Op::Font:
                    m_face = op.face;
                    m_cell = op.v[0] / 72;
                    break;
                case Op::Color:
                    // Only text uses this colour; shapes carry their own in v.
                    for (int i = 0; i < 3; ++i) m_rgb[i] = op.v[i] / 255;
                    break;
                case Op::Text: Text(op.text, op.v[0], op.v[1], op.align); break;
                case Op::FillRect:
                    cairo_rectangle(m_cr, op.v[0], op.v[1], op.v[2], op.v[3]);
                    cairo_set_source_rgb(m_cr, op.v[4] / 255, op.v[5] / 255, op.v[6] / 255);
                    cairo_fill(m_cr);
                    break;
                case Op::Rect:
                case Op::Line:
                    if (op.kind == Op::Rect) {
                        cairo_rectangle(m_cr, op.v[0], op.v[1], op.v[2], op.v[3]);
                    } else {
                        cairo_move_to(m_cr, op.v[0], op.v[1]);
                        cairo_line_to(m_cr, op.v[2], op.v[3]);
                    }
                    cairo_set_source_rgb(m_cr, op.v[4] / 255, op.v[5] / 255, op.v[6] / 255);
                    // The pen width is in inches and never less than a quarter point: 0.001 in is
                    // 0.072 pt, which becomes 0.25 pt.
                    cairo_set_line_width(m_cr, std::max(op.v[7] * 72, 0.25) / 72);
                    cairo_stroke(m_cr);
                    break;
                case Op::RoundRect:
                case Op::FillRoundRect:
                    // v[4] and v[5] are the corner radii, v[6] to v[8] the colour, v[9] the pen
                    // width.
                    RoundRectPath(m_cr, op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]);
                    cairo_set_source_rgb(m_cr, op.v[6] / 255, op.v[7] / 255, op.v[8] / 255);
                    if (op.kind == Op::FillRoundRect) {
                        cairo_fill(m_cr);
                    } else {
                        cairo_set_line_width(m_cr, std::max(op.v[9] * 72, 0.25) / 72);
                        cairo_stroke(m_cr);
                    }
                    break;
                case Op::Image: {
                    // The first Image op's file is decoded; every later Image reuses that surface,
                    // scaled to v[2] by v[3] inches.
                    if (logo == nullptr) logo = cairo_image_surface_create_from_png(op.text.c_str());
                    const int w = cairo_image_surface_get_width(logo), h = cairo_image_surface_get_height(logo);
                    cairo_save(m_cr);
                    cairo_translate(m_cr, op.v[0], op.v[1]);
                    cairo_scale(m_cr, op.v[2] / w, op.v[3] / h);
                    cairo_set_source_surface(m_cr, logo, 0, 0);
                    cairo_paint(m_cr);
                    cairo_restore(m_cr);
                    break;
                }
                case Op::BarCode: Code39(op); break;
                case Op::TwoD: Pdf417(op); break;
            }
        }
        if (logo != nullptr) cairo_surface_destroy(logo);
        cairo_destroy(m_cr);
        // Finishing writes the PDF out before the surface is released.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }

private:
    // The font size in inches that makes ascent plus descent fill the cell: a 12-point cell
    // (0.1667 in) with ascent plus descent of 1.15 em gives about 0.145 in.
    double Em() const { return m_cell / (m_face->ascent + m_face->descent); }

    // Text with its cell's bottom-left corner at (x, y), or its right end
    // there for alignment 10 (right, bottom), or centred with its top there (6).
    void Text(const std::string& text, double x, double y, int align) {
        const double em = Em();
        cairo_set_source_rgb(m_cr, m_rgb[0], m_rgb[1], m_rgb[2]);
        cairo_set_font_face(m_cr, m_face->face);
        cairo_set_font_size(m_cr, em);
        m_run.clear();
        double advance = 0;
        // A first pass measures the run so that alignment can shift its start.
        for (unsigned char c : text) advance += m_cache.Lookup(m_face, c).advance * em;
        // Alignment 10 moves the start left by the whole width, alignment 6 by half of it.
        double pen = x - (align == 10 ? advance : align == 6 ? advance / 2 : 0);
        // With alignment 6, y is the cell's top and the baseline lies one ascent below it;
        // otherwise y is the bottom and the baseline lies one descent above it.
        const double baseline = align == 6 ? y + em * m_face->ascent : y - em * m_face->descent;
        for (unsigned char c : text) {
            const GlyphCache::Entry e = m_cache.Lookup(m_face, c);
            m_run.push_back({e.index, pen, baseline});
            pen += e.advance * em;
        }
        // The whole run goes out in one call; m_run is reused between calls.
        cairo_show_glyphs(m_cr, m_run.data(), static_cast<int>(m_run.size()));
    }

    // Narrow elements and gaps one point, wide ones two; the caption below.
    void Code39(const Op& op) {
        const double unit = 1.0 / 72, x0 = op.v[0], y0 = op.v[1];
        // The bars take the total height minus one text cell and a 3/1200-inch gap for the
        // caption.
        const double bars = op.v[2] - m_cell - 3.0 / 1200;
        double x = x0;
        cairo_new_path(m_cr);
        bool black = false;
        // Asterisks bracket the text; each pattern letter flips between bar and gap, starting with
        // a bar, and 'L' is two points wide.
        for (char c : "*" + op.text + "*") {
            for (char letter : tessera::mBarcode39::Code39Pattern(static_cast<unsigned char>(c))) {
                black = !black;
                const double w = letter == 'L' ? 2 * unit : unit;
                if (black) cairo_rectangle(m_cr, x, y0, w, bars);
                x += w;
            }
        }
        cairo_save(m_cr);
        cairo_new_path(m_cr);
        cairo_rectangle(m_cr, x0, y0, x - x0, bars);
        cairo_set_source_rgb(m_cr, 1, 1, 1);
        cairo_fill(m_cr);
        cairo_restore(m_cr);
        cairo_set_source_rgb(m_cr, 0, 0, 0);
        cairo_fill(m_cr);
        // The caption is centred on the symbol, with its top 3/1200 inch below the bars.
        Text(op.text, x0 + (x - x0) / 2, y0 + bars + 3.0 / 1200, 6);
    }

    void Pdf417(const Op& op) {
        anx417::Pdf417Options options;
        options.columns = static_cast<int16_t>(op.v[4]);
        options.errorLevel = static_cast<int16_t>(op.v[5]);
        options.truncated = op.v[7] == 1;
        options.rows = static_cast<int16_t>(op.v[8]);
        // The symbol is encoded again on every call, from columns v[4], error level v[5],
        // truncation v[7] and rows v[8].
        const anx417::Pdf417Symbol symbol = anx417::Pdf417Symbol::Encode(op.data, options);
        const double x0 = op.v[0], y0 = op.v[1];
        // The caption sits bottom-left aligned, 0.03 inch above the symbol's top-left corner.
        Text(op.text, x0, y0 - 0.03, 0);
        const int columns = symbol.WidthModules(), rows = symbol.Rows();
        // One pixel per module; in RGB24 each pixel is a 32-bit word whose top byte cairo ignores.
        cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
        // Flushing before writing the pixels directly and marking dirty afterwards is the order
        // cairo requires for direct access.
        cairo_surface_flush(picture);
        unsigned char* data = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        for (int r = 0; r < rows; ++r) {
            // Rows are addressed by stride, which can exceed columns times four.
            auto* line = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(r) * stride);
            for (int m = 0; m < columns; ++m) line[m] = symbol.Dark(r, m) ? 0xff000000u : 0xffffffffu;
        }
        cairo_surface_mark_dirty(picture);
        cairo_save(m_cr);
        cairo_translate(m_cr, x0, y0);
        // Maps the module grid onto v[2] by v[3] inches.
        cairo_scale(m_cr, op.v[2] / columns, op.v[3] / rows);
        cairo_set_source_surface(m_cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(m_cr), CAIRO_FILTER_NEAREST);
        cairo_paint(m_cr);
        cairo_restore(m_cr);
        cairo_surface_destroy(picture);
    }

    GlyphCache& m_cache;
    cairo_t* m_cr = nullptr;
    std::shared_ptr<const gdi::FaceInfo> m_arial;
    // The current face, Arial until a Font op; m_cell is its cell height in inches.
    const gdi::FaceInfo* m_face = nullptr;
    double m_cell = 10.0 / 72;
    // Text colour, each component from 0 to 1.
    std::array<double, 3> m_rgb{};
    std::vector<cairo_glyph_t> m_run;
};

}  // namespace benchdirect
