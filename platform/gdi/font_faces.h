#pragma once
// Font faces by name, through fontconfig and FreeType. The classic face names
// reports use resolve to metric-compatible faces: "Arial" to a sans face,
// "Courier New" and "Courier" to a monospaced one, "Times New Roman" to a
// serif one. Faces are loaded once per process and kept.
//
// The cell metrics are the face's Windows ascent and descent (OS/2 table),
// so that a font asked for a cell height of h pixels has ascent + descent = h
// exactly as on the system the reports were laid out for.

#include <string>
#include <string_view>

struct _cairo_font_face;

namespace gdi {

struct FaceInfo {
    _cairo_font_face* face = nullptr;  // owned by the cache
    std::string family;                // the family actually loaded
    std::string file;
    double ascent = 0.8;   // of the em
    double descent = 0.2;  // of the em
    double averageWidth = 0.5;  // of the em
};

// Never fails: an unknown name gets the sans face.
const FaceInfo& ResolveFace(std::string_view faceName, bool bold, bool italic);

}  // namespace gdi
