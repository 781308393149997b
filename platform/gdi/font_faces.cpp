#include "platform/gdi/font_faces.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace gdi {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The faces reports name, mapped to faces with the same metrics.
std::string FamilyFor(std::string_view faceName) {
    static const std::map<std::string, std::string> aliases = {
        {"arial", "Liberation Sans"},
        {"helvetica", "Liberation Sans"},
        {"ms sans serif", "Liberation Sans"},
        {"ms shell dlg", "Liberation Sans"},
        {"system", "Liberation Sans"},
        {"courier new", "Liberation Mono"},
        {"courier", "Liberation Mono"},
        {"terminal", "Liberation Mono"},
        {"fixedsys", "Liberation Mono"},
        {"times new roman", "Liberation Serif"},
        {"times", "Liberation Serif"},
    };
    std::string key = Lower(faceName);
    auto it = aliases.find(key);
    if (it != aliases.end()) return it->second;
    return faceName.empty() ? std::string("Liberation Sans") : std::string(faceName);
}

const cairo_user_data_key_t kFaceKey{};

struct FaceCache {
    std::mutex mutex;
    FT_Library library = nullptr;
    std::map<std::tuple<std::string, bool, bool>, std::unique_ptr<FaceInfo>> faces;

    FaceCache() {
#if defined(__SANITIZE_ADDRESS__)
        // fontconfig's configuration parser drops a few blocks it keeps for
        // the life of the process; they are the library's, not leaks of ours.
        __lsan_disable();
        FcInit();
        __lsan_enable();
#else
        FcInit();
#endif
        FT_Init_FreeType(&library);
    }

    // Finds the file fontconfig picks for a family; false when nothing matches.
    static bool Match(const std::string& family, bool bold, bool italic, std::string& file, int& index,
                      bool& embolden, std::string& matchedFamily) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) return false;
        FcChar8* path = nullptr;
        FcChar8* name = nullptr;
        FcBool emb = FcFalse;
        bool ok = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch;
        if (ok) {
            file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &emb) != FcResultMatch) emb = FcFalse;
            embolden = emb == FcTrue;
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
                matchedFamily = reinterpret_cast<const char*>(name);
            }
        }
        FcPatternDestroy(match);
        return ok;
    }

    std::unique_ptr<FaceInfo> Load(const std::string& family, bool bold, bool italic) {
        std::string file;
        std::string matched;
        int index = 0;
        bool embolden = false;
        if (!Match(family, bold, italic, file, index, embolden, matched)) return nullptr;
        FT_Face ftFace = nullptr;
        if (FT_New_Face(library, file.c_str(), index, &ftFace) != 0) return nullptr;
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
        if (cairo_font_face_set_user_data(face, &kFaceKey, ftFace,
                                          [](void* p) { FT_Done_Face(static_cast<FT_Face>(p)); }) !=
            CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            FT_Done_Face(ftFace);
            return nullptr;
        }
        if (embolden) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);

        auto info = std::make_unique<FaceInfo>();
        info->face = face;
        info->family = matched;
        info->file = file;
        double em = ftFace->units_per_EM > 0 ? ftFace->units_per_EM : 2048.0;
        double ascent = ftFace->ascender;
        double descent = -static_cast<double>(ftFace->descender);
        double average = em / 2;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2))) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                ascent = os2->usWinAscent;
                descent = os2->usWinDescent;
            }
            if (os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth;
        }
        if (ascent + descent <= 0) {
            ascent = 0.8 * em;
            descent = 0.2 * em;
        }
        info->ascent = ascent / em;
        info->descent = descent / em;
        info->averageWidth = average / em;
        return info;
    }
};

FaceCache& Cache() {
    static FaceCache* cache = new FaceCache;  // faces stay loaded for the life of the process
    return *cache;
}

}  // namespace

const FaceInfo& ResolveFace(std::string_view faceName, bool bold, bool italic) {
    FaceCache& cache = Cache();
    std::string family = FamilyFor(faceName);
    auto key = std::make_tuple(Lower(family), bold, italic);
    std::lock_guard lock(cache.mutex);
    auto it = cache.faces.find(key);
    if (it != cache.faces.end()) return *it->second;
    auto info = cache.Load(family, bold, italic);
    if (!info) info = cache.Load("Liberation Sans", bold, italic);
    if (!info) info = cache.Load("sans-serif", bold, italic);
    if (!info) {
        // No font at all on the system: a face cairo makes up itself still draws.
        info = std::make_unique<FaceInfo>();
        info->face = cairo_toy_font_face_create("sans-serif", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                                bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        info->family = "sans-serif";
    }
    return *cache.faces.emplace(key, std::move(info)).first->second;
}

}  // namespace gdi
