/*
 * Turns UTF-8 text into positioned glyph indices for a cairo font face, using FreeType advances
 * read unhinted in font units. Each face is cached with a reference to it and a scaled font at a
 * one-unit size. Glyph lookups are cached per face, in a table for low code points and a bounded
 * map for the rest. Layout returns false for faces it cannot measure this way.
 */
#include "components/pdfwriter/glyph_layout.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

namespace kvrpdf {
namespace {

// The next code point of valid UTF-8 text.
char32_t NextCodePoint(std::string_view text, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) {
        i += 1;
        return b;
    }
    if (b < 0xe0 && i + 1 < text.size()) {
        char32_t c = ((b & 0x1fu) << 6) | (byte(i + 1) & 0x3fu);
        i += 2;
        return c;
    }
    if (b < 0xf0 && i + 2 < text.size()) {
        char32_t c = ((b & 0x0fu) << 12) | ((byte(i + 1) & 0x3fu) << 6) | (byte(i + 2) & 0x3fu);
        i += 3;
        return c;
    }
    if (i + 3 < text.size()) {
        char32_t c = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3fu) << 12) | ((byte(i + 2) & 0x3fu) << 6) |
                     (byte(i + 3) & 0x3fu);
        i += 4;
        return c;
    }
    // A sequence cut short at the end, such as a lone 0xC3 as the last byte, yields U+FFFD and
    // ends the text.
    i = text.size();
    return 0xfffd;
}

}  // namespace

GlyphLayout::~GlyphLayout() { Clear(); }

void GlyphLayout::Clear() {
    for (auto& [face, entry] : m_faces) {
        if (entry.unit != nullptr) cairo_scaled_font_destroy(entry.unit);
        cairo_font_face_destroy(face);
    }
    m_faces.clear();
}

GlyphLayout::Face& GlyphLayout::FaceOf(cairo_font_face_t* face) {
    if (auto it = m_faces.find(face); it != m_faces.end()) return it->second;
    // Reaching the limit drops every face, which releases their references and invalidates any
    // Face reference handed out before.
    if (m_faces.size() >= kMaxFaces) Clear();
    Face& entry = m_faces[cairo_font_face_reference(face)];
    cairo_matrix_t unit;
    cairo_matrix_init_identity(&unit);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    entry.unit = cairo_scaled_font_create(face, &unit, &unit, options);
    cairo_font_options_destroy(options);
    // A face is treated as synthesized when its scaled font failed, it is not backed by FreeType,
    // or cairo synthesizes a style for it.
    entry.synthesized = cairo_scaled_font_status(entry.unit) != CAIRO_STATUS_SUCCESS ||
                        cairo_font_face_get_type(face) != CAIRO_FONT_TYPE_FT ||
                        cairo_ft_font_face_get_synthesize(face) != 0;
    return entry;
}

GlyphLayout::Glyph GlyphLayout::LookUp(Face& face, char32_t c) {
    Glyph* slot = nullptr;
    if (c < face.latin.size()) {
        slot = &face.latin[c];
        // A table slot counts as filled once its advance is not negative.
        if (slot->advance >= 0) return *slot;
    } else if (auto it = face.others.find(c); it != face.others.end()) {
        return it->second;
    }
    // A failed lookup leaves index 0 and advance 0, and that result is cached as well.
    Glyph glyph{0, 0};
    if (FT_Face ft = cairo_ft_scaled_font_lock_face(face.unit)) {
        glyph.index = FT_Get_Char_Index(ft, c);
        FT_Fixed advance = 0;
        // Dividing the advance in font units by units per em gives ems: 1229 units at 2048 per em
        // is about 0.6.
        if (ft->units_per_EM > 0 &&
            FT_Get_Advance(ft, glyph.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &advance) == 0) {
            glyph.advance = static_cast<float>(static_cast<double>(advance) / ft->units_per_EM);
        }
        cairo_ft_scaled_font_unlock_face(face.unit);
    }
    if (slot != nullptr) {
        *slot = glyph;
    } else {
        // When the map of other code points is full, it is emptied rather than trimmed.
        if (face.others.size() >= kMaxGlyphsPerFace) face.others.clear();
        face.others.emplace(c, glyph);
    }
    return glyph;
}

bool GlyphLayout::Layout(cairo_font_face_t* face, std::string_view utf8, double em, double x, double y,
                         std::vector<PlacedGlyph>& glyphs, double* advance) {
    const double startX = x;
    glyphs.clear();
    Face& entry = FaceOf(face);
    if (entry.synthesized) return false;
    for (size_t i = 0; i < utf8.size();) {
        const Glyph g = LookUp(entry, NextCodePoint(utf8, i));
        glyphs.push_back({g.index, x, y});
        // Advances scale by em: 0.6 at em 12 moves x by 7.2.
        x += g.advance * em;
    }
    if (advance != nullptr) *advance = x - startX;
    return true;
}

}  // namespace kvrpdf
