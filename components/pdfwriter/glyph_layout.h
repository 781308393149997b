#pragma once
// Lays out runs of text as glyphs once, without cairo's text API: each
// face's glyph index and advance per character are read from FreeType the
// first time they are needed and kept. The cache is bounded: at most
// kMaxFaces faces and kMaxGlyphsPerFace characters beyond Latin-1 per face;
// past either limit it starts afresh.

#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

struct _cairo_font_face;
struct _cairo_scaled_font;

namespace kvrpdf {

struct PlacedGlyph {
    unsigned long index;
    double x;
    double y;
};

class GlyphLayout {
public:
    static constexpr size_t kMaxFaces = 16;
    static constexpr size_t kMaxGlyphsPerFace = 4096;

    GlyphLayout() = default;
    ~GlyphLayout();
    GlyphLayout(const GlyphLayout&) = delete;
    GlyphLayout& operator=(const GlyphLayout&) = delete;

    // Places the glyphs of utf8 (valid UTF-8) in face at em units per em,
    // the first on (x, y), each next one an advance further along x; the
    // whole run's advance goes to *advance when asked for. False when the
    // face needs cairo's own layout (synthesized styles).
    bool Layout(_cairo_font_face* face, std::string_view utf8, double em, double x, double y,
                std::vector<PlacedGlyph>& glyphs, double* advance = nullptr);

private:
    struct Glyph {
        uint32_t index = 0;
        float advance = -1;  // in ems; < 0: not looked up yet
    };
    struct Face {
        _cairo_scaled_font* unit = nullptr;  // size 1, for FreeType access
        bool synthesized = false;
        std::array<Glyph, 256> latin{};
        std::unordered_map<char32_t, Glyph> others;
    };

    Face& FaceOf(_cairo_font_face* face);
    Glyph LookUp(Face& face, char32_t c);
    void Clear();

    std::unordered_map<_cairo_font_face*, Face> m_faces;  // each holds a reference to its key
};

}  // namespace kvrpdf
