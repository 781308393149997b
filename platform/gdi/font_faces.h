#pragma once
// Font faces by name, through fontconfig and FreeType. The classic face names
// reports use resolve to metric-compatible faces: "Arial" to a sans face,
// "Courier New" and "Courier" to a monospaced one, "Times New Roman" to a
// serif one.
//
// A report may name any number of faces, so what stays loaded is bounded:
// names that resolve to the same font file (and face in it) share one loaded
// face, and only the most recently used names are remembered. A face lives
// while a name or a caller still holds it.
//
// The cell metrics are the face's Windows ascent and descent (OS/2 table),
// so that a font asked for a cell height of h pixels has ascent + descent = h
// exactly as on the system the reports were laid out for.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct _cairo_font_face;

namespace gdi {

struct FaceInfo {
    FaceInfo() = default;
    ~FaceInfo();  // releases the cairo face
    FaceInfo(const FaceInfo&) = delete;
    FaceInfo& operator=(const FaceInfo&) = delete;

    _cairo_font_face* face = nullptr;  // one reference, owned
    std::string family;                // the family actually loaded
    std::string file;
    double ascent = 0.8;   // of the em
    double descent = 0.2;  // of the em
    double averageWidth = 0.5;  // of the em
};

// Never fails: an unknown name gets the sans face.
std::shared_ptr<const FaceInfo> ResolveFace(std::string_view faceName, bool bold, bool italic);

// The family that stands in for a face name that is not installed; empty
// when the name (or the face it stands for, "Arial" for one) is there.
std::string StandInFor(std::string_view faceName);

// How many names the cache remembers at most.
inline constexpr size_t kRememberedFaceNames = 128;

// FreeType faces loaded and not yet released, in the whole process.
size_t LiveFaceCount();
// Names the cache remembers now.
size_t RememberedFaceNameCount();

}  // namespace gdi
