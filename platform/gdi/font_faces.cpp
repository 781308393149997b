/*
 * Turns a requested face name plus bold and italic into a shared cairo font face with its metrics
 * as fractions of the em. A name first goes through a fixed alias table, then fontconfig picks a
 * font file. Faces are shared by what they were loaded from through weak references, while a
 * bounded most-recently-used list keyed by lower-cased family and style keeps recent answers
 * alive. When nothing loads, the lookup falls back to Liberation Sans, then sans-serif, then a
 * face cairo makes up. A FreeType face is freed by cairo's user-data callback under the same mutex
 * that guards face creation, and a counter tracks how many are alive.
 */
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
#include <atomic>
#include <cctype>
#include <list>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gdi {
namespace {

// Lower-cases byte by byte so alias lookups, cache keys and family comparisons ignore case.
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
    // For example "Times New Roman" becomes "times new roman" and maps to Liberation Serif. An
    // unlisted name such as "Verdana" comes back unchanged, original case kept, and an empty name
    // becomes Liberation Sans.
    std::string key = Lower(faceName);
    auto it = aliases.find(key);
    if (it != aliases.end()) return it->second;
    return faceName.empty() ? std::string("Liberation Sans") : std::string(faceName);
}

// cairo identifies a user-data slot by the key's address, so this object only has to exist; the
// slot holds the face's FT_Face.
const cairo_user_data_key_t kFaceKey{};

std::atomic<size_t> g_liveFaces{0};

// FreeType's library object is not safe for two threads at once, and the
// last holder of a face may drop it on any thread.
std::mutex& FreeTypeMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// cairo calls this when the cairo face is finally destroyed and drops its user data; LoadFile also
// calls it directly when attaching fails.
void DoneFace(void* p) {
    std::lock_guard lock(FreeTypeMutex());
    FT_Done_Face(static_cast<FT_Face>(p));
    g_liveFaces.fetch_sub(1, std::memory_order_relaxed);
}

// What a name resolves to: the font file, the face in it, and whether bold
// has to be made up.
struct FileKey {
    std::string file;
    int index = 0;
    bool embolden = false;
    // The defaulted ordering makes FileKey a map key, so different names resolving to the same
    // file, index and embolden flag share one face.
    auto operator<=>(const FileKey&) const = default;
};

struct NameKey {
    std::string family;  // lower case
    bool bold = false;
    bool italic = false;
    bool operator==(const NameKey&) const = default;
};

struct NameKeyHash {
    size_t operator()(const NameKey& k) const {
        // Bold and italic flip fixed bit patterns, so the four styles of one family usually land
        // in different buckets.
        return std::hash<std::string>()(k.family) ^ (k.bold ? 0x9e3779b9u : 0u) ^ (k.italic ? 0x7f4a7c15u : 0u);
    }
};

struct FaceCache {
    std::mutex mutex;
    FT_Library library = nullptr;
    // Most recently used name first.
    using Entry = std::pair<NameKey, std::shared_ptr<const FaceInfo>>;
    std::list<Entry> recent;
    // Points into recent; list iterators survive splice, so a cache hit never has to update this
    // map.
    std::unordered_map<NameKey, std::list<Entry>::iterator, NameKeyHash> byName;
    // Faces by what they were loaded from, while anyone holds them.
    std::map<FileKey, std::weak_ptr<const FaceInfo>> byFile;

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
    static bool Match(const std::string& family, bool bold, bool italic, FileKey& where, std::string& matchedFamily) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        // These substitutions apply fontconfig's configured aliases and defaults before matching,
        // and FcFontMatch returns the closest installed font rather than an exact one.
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
            where.file = reinterpret_cast<const char*>(path);
            if (FcPatternGetInteger(match, FC_INDEX, 0, &where.index) != FcResultMatch) where.index = 0;
            // The embolden flag goes into the key, so a synthetic bold face from a file stays
            // apart from the regular face of the same file.
            if (FcPatternGetBool(match, FC_EMBOLDEN, 0, &emb) != FcResultMatch) emb = FcFalse;
            where.embolden = emb == FcTrue;
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
                matchedFamily = reinterpret_cast<const char*>(name);
            }
        }
        FcPatternDestroy(match);
        return ok;
    }

    // The face a family resolves to: the one already loaded from its file,
    // or a new one. Null when nothing matches or the file does not load.
    std::shared_ptr<const FaceInfo> Load(const std::string& family, bool bold, bool italic) {
        FileKey where;
        std::string matched;
        if (!Match(family, bold, italic, where, matched)) return nullptr;
        auto known = byFile.find(where);
        if (known != byFile.end()) {
            // A face is reused only while someone still holds it; an expired entry falls through,
            // reloads and is overwritten below.
            if (auto face = known->second.lock()) return face;
        }
        auto info = LoadFile(where, matched);
        if (!info) return nullptr;
        // Expired entries are swept only once the map reaches four times the name limit, so sweeps
        // are rare and the map stays bounded.
        if (byFile.size() >= 4 * kRememberedFaceNames) std::erase_if(byFile, [](const auto& e) { return e.second.expired(); });
        byFile[where] = info;
        return info;
    }

    std::shared_ptr<FaceInfo> LoadFile(const FileKey& where, const std::string& matchedFamily) {
        FT_Face ftFace = nullptr;
        {
            std::lock_guard lock(FreeTypeMutex());
            // Only FreeType calls need this mutex; the caller already holds the cache mutex.
            if (FT_New_Face(library, where.file.c_str(), where.index, &ftFace) != 0) return nullptr;
        }
        g_liveFaces.fetch_add(1, std::memory_order_relaxed);
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
        // The user data ties the FT_Face's life to the cairo face. If attaching fails, destroying
        // the cairo face would not free the FT_Face, so it is freed directly.
        if (cairo_font_face_set_user_data(face, &kFaceKey, ftFace, DoneFace) != CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            DoneFace(ftFace);
            return nullptr;
        }
        if (where.embolden) cairo_ft_font_face_set_synthesize(face, CAIRO_FT_SYNTHESIZE_BOLD);

        auto info = std::make_shared<FaceInfo>();
        info->face = face;
        info->family = matchedFamily;
        info->file = where.file;
        // A zero units_per_EM would divide by zero below, so 2048 stands in.
        double em = ftFace->units_per_EM > 0 ? ftFace->units_per_EM : 2048.0;
        double ascent = ftFace->ascender;
        double descent = -static_cast<double>(ftFace->descender);
        double average = em / 2;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2))) {
            // The OS/2 Windows ascent and descent win when present. With em 2048, usWinAscent 1854
            // and usWinDescent 434, ascent is 0.905 and descent 0.212.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                ascent = os2->usWinAscent;
                descent = os2->usWinDescent;
            }
            if (os2->xAvgCharWidth > 0) average = os2->xAvgCharWidth;
        }
        // With no usable vertical metrics at all, the em is split 80/20.
        if (ascent + descent <= 0) {
            ascent = 0.8 * em;
            descent = 0.2 * em;
        }
        info->ascent = ascent / em;
        info->descent = descent / em;
        info->averageWidth = average / em;
        return info;
    }

    // No font at all on the system: a face cairo makes up itself still draws.
    std::shared_ptr<const FaceInfo> MadeUp(bool bold, bool italic) {
        // With an empty file name, the index alone carries the style (0 to 3), giving each style
        // of the made-up face its own slot. The map entry is created empty on first use, so the
        // lock returns null then.
        const FileKey where{"", (bold ? 1 : 0) + (italic ? 2 : 0), false};
        if (auto known = byFile[where].lock()) return known;
        auto info = std::make_shared<FaceInfo>();
        info->face = cairo_toy_font_face_create("sans-serif", italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                                bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        // No FreeType face is involved, so the live-face count is not raised.
        info->family = "sans-serif";
        byFile[where] = info;
        return info;
    }
};

FaceCache& Cache() {
    static FaceCache* cache = new FaceCache;  // lives as long as the process
    return *cache;
}

}  // namespace

std::string StandInFor(std::string_view faceName) {
    const std::string wanted = FamilyFor(faceName);
    // Never null: ResolveFace ends in the made-up face.
    const std::shared_ptr<const FaceInfo> face = ResolveFace(faceName, false, false);
    // Returns an empty string when the face actually used is the wanted family, ignoring case;
    // otherwise the family fontconfig matched instead.
    return Lower(face->family) == Lower(wanted) ? std::string() : face->family;
}

FaceInfo::~FaceInfo() {
    // FaceInfo holds one cairo reference; releasing the last one leads to DoneFace.
    if (face != nullptr) cairo_font_face_destroy(face);
}

std::shared_ptr<const FaceInfo> ResolveFace(std::string_view faceName, bool bold, bool italic) {
    FaceCache& cache = Cache();
    std::string family = FamilyFor(faceName);
    // The key uses the aliased family, so "Arial" and "Helvetica" share one entry.
    NameKey key{Lower(family), bold, italic};
    // A face dropped from the cache is released after the lock: its last
    // release reaches FreeType.
    std::vector<std::shared_ptr<const FaceInfo>> dropped;
    // Taken after dropped is declared, so at return the lock is released before the dropped faces.
    std::lock_guard lock(cache.mutex);
    auto it = cache.byName.find(key);
    if (it != cache.byName.end()) {
        // A hit moves the entry to the front so it is the last to be evicted.
        cache.recent.splice(cache.recent.begin(), cache.recent, it->second);
        return it->second->second;
    }
    auto info = cache.Load(family, bold, italic);
    // Each fallback runs only when the previous one found no file or could not load it.
    if (!info) info = cache.Load("Liberation Sans", bold, italic);
    if (!info) info = cache.Load("sans-serif", bold, italic);
    if (!info) info = cache.MadeUp(bold, italic);
    cache.recent.emplace_front(key, info);
    cache.byName.emplace(std::move(key), cache.recent.begin());
    // Evicts from the least recently used end. Faces still held elsewhere stay alive and stay
    // shared through byFile.
    while (cache.recent.size() > kRememberedFaceNames) {
        cache.byName.erase(cache.recent.back().first);
        dropped.push_back(std::move(cache.recent.back().second));
        cache.recent.pop_back();
    }
    return info;
}

// Counts only FreeType faces loaded from files; relaxed ordering is enough for a plain tally.
size_t LiveFaceCount() { return g_liveFaces.load(std::memory_order_relaxed); }

size_t RememberedFaceNameCount() {
    FaceCache& cache = Cache();
    std::lock_guard lock(cache.mutex);
    return cache.recent.size();
}

}  // namespace gdi
