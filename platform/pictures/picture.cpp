/*
 * Decodes BMP, GIF, JPEG and PNG pictures into cairo image surfaces and paints them stretched.
 * Load streams a file through a Decoder, which charges bytes against the size limit, buffers the
 * first bytes to tell the format, then feeds the rest in steps to a gdk-pixbuf loader and to
 * PictureBounds. Signal callbacks record the announced size and which rows arrived, so Finish can
 * refuse oversized or cut-off pictures before copying pixels into a premultiplied surface. Every
 * failure goes through Fail, which releases the loader before throwing. On vector targets
 * PaintStretched charges each distinct picture against a per-page pixel budget until PageEnded
 * resets it.
 */
#include "platform/pictures/picture.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "platform/automation/automation_error.h"
#include "platform/pictures/picture_bounds.h"
#include "platform/settings/settings.h"

namespace pictures {
namespace {

// cairo's image surfaces end at this many pixels a side.
constexpr int kMostPixelsPerSide = 32767;
// Enough bytes to tell the four formats apart.
constexpr size_t kSignatureBytes = 8;

// substr stops at the text's end, so a head shorter than the prefix compares unequal instead of
// failing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The format the first bytes announce; false for anything else.
bool Sniff(std::string_view head, Format& format) {
    // A head matching none of these is refused by Start as not one of the four formats.
    if (StartsWith(head, "\x89PNG\r\n\x1a\n")) {
        format = Format::Png;
    } else if (StartsWith(head, "\xff\xd8\xff")) {
        format = Format::Jpeg;
    } else if (StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a")) {
        format = Format::Gif;
    } else if (StartsWith(head, "BM")) {
        format = Format::Bmp;
    } else {
        return false;
    }
    return true;
}

const char* LoaderName(Format format) {
    switch (format) {
    case Format::Bmp: return "bmp";
    case Format::Gif: return "gif";
    case Format::Jpeg: return "jpeg";
    case Format::Png: return "png";
    }
    // Reached only for a value outside the four enumerators.
    return "png";
}

// A JPEG's entropy-coded data never holds the bytes FF DA (start of scan)
// or FF D9 (end of image), so a whole file has an end after its last scan.
bool HasJpegEnd(std::string_view bytes) {
    // Example: a last FF DA at offset 600 with an FF D9 at 9000 passes; the same file cut at 5000
    // has no FF D9 after its last scan and fails, as does a file with no scan at all.
    const size_t lastScan = bytes.rfind("\xff\xda");
    return lastScan != std::string_view::npos && bytes.find("\xff\xd9", lastScan) != std::string_view::npos;
}

// A setting of zero or below still allows one pixel, so the limits never reach zero.
int64_t MostPixels() { return std::max<int64_t>(settings::Current().maxPicturePixels, 1); }

// The bytes BytesRefusal lets through.
int64_t MostBytes() {
    // The cap keeps pixels * 4 plus 4 MiB inside int64_t. Example: with 1,000,000 pixels a picture
    // may hold 4,000,000 + 4,194,304 = 8,194,304 bytes.
    const int64_t pixels = std::min<int64_t>(MostPixels(), std::numeric_limits<int64_t>::max() / 8);
    return pixels * 4 + (int64_t{4} << 20);
}

// The pictures a vector target holds for its current page, each counted
// once: by the id that marks it as one picture, or else by its surface,
// referenced until the page ends so that no later picture can reuse its
// address and pass for it.
struct PageHold {
    // Keys are "id " plus the unique id, or "surface " plus the surface's address; the prefixes
    // keep the two kinds apart.
    std::unordered_set<std::string> seen;
    // References are taken only for pictures counted by address; Clear drops them.
    std::vector<cairo_surface_t*> held;
    int64_t pixels = 0;

    ~PageHold() { Clear(); }
    void Clear() {
        for (cairo_surface_t* surface : held) cairo_surface_destroy(surface);
        held.clear();
        seen.clear();
        pixels = 0;
    }
};
// cairo tells user data apart by the key's address; its contents are never read.
const cairo_user_data_key_t kPageHoldKey{};

void HoldOnPage(cairo_surface_t* target, const Picture& picture) {
    auto* hold = static_cast<PageHold*>(cairo_surface_get_user_data(target, &kPageHoldKey));
    // The hold is made at the first picture painted on this target and then belongs to it: cairo
    // runs the deleter when the target is destroyed.
    if (hold == nullptr) {
        hold = new PageHold;
        if (cairo_surface_set_user_data(target, &kPageHoldKey, hold, [](void* p) { delete static_cast<PageHold*>(p); }) !=
            CAIRO_STATUS_SUCCESS) {
            // Attaching failed, so the target never owned the hold and it is deleted here.
            delete hold;
            throw automation::AutomationError::OutOfMemory();
        }
    }
    const unsigned char* id = nullptr;
    unsigned long idLength = 0;
    cairo_surface_get_mime_data(picture.Surface(), CAIRO_MIME_TYPE_UNIQUE_ID, &id, &idLength);
    const std::string key = id != nullptr ? "id " + std::string(reinterpret_cast<const char*>(id), idLength)
                                          : "surface " + std::to_string(reinterpret_cast<uintptr_t>(picture.Surface()));
    // A picture already counted on this page costs nothing more, however often it is painted.
    if (hold->seen.contains(key)) return;
    const int64_t pixels = int64_t{picture.Width()} * picture.Height();
    // Example: with a 1,000,000-pixel limit, a page already holding 600,000 refuses another,
    // different picture of 500,000 pixels.
    if (hold->pixels + pixels > MostPixels()) {
        throw automation::AutomationError(kInvalidPicture,
                                          "Invalid picture: the pictures of one page would hold more than " +
                                              std::to_string(MostPixels()) + " pixels (TESSERA_MAX_PICTURE_PIXELS)");
    }
    hold->seen.insert(key);
    // A picture with an id needs no reference: its id, not its address, identifies it.
    if (id == nullptr) hold->held.push_back(cairo_surface_reference(picture.Surface()));
    hold->pixels += pixels;
}

}  // namespace

bool SniffFormat(std::string_view head, Format& format) { return Sniff(head, format); }

automation::AutomationError PictureError(const std::string& name, const std::string& why) {
    return automation::AutomationError(kInvalidPicture, "Invalid picture: " + name + " " + why);
}

// An empty result means the total is allowed; callers test for emptiness.
std::string BytesRefusal(int64_t total) {
    if (total <= MostBytes()) return {};
    return "holds more bytes than a picture of at most " + std::to_string(MostPixels()) +
           " pixels can (TESSERA_MAX_PICTURE_PIXELS)";
}

void PageEnded(cairo_surface_t* target) {
    // The budget is reset but the hold stays attached for the next page; a target never painted
    // with a picture has none and is left alone.
    if (auto* hold = static_cast<PageHold*>(cairo_surface_get_user_data(target, &kPageHoldKey))) hold->Clear();
}

// Takes over the caller's reference to surface; the destructor releases it.
Picture::Picture(cairo_surface_t* surface, Format format, int width, int height)
    : m_surface(surface), m_format(format), m_width(width), m_height(height) {}

Picture::~Picture() { cairo_surface_destroy(m_surface); }

std::shared_ptr<const Picture> Picture::Load(const std::filesystem::path& path) {
    const std::string name = path.string();
    // Checked first so an empty name gets its own message instead of whatever fopen reports.
    if (name.empty()) throw automation::AutomationError(53, "File not found: the picture's file name is empty");
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        // errno is copied at once, before the string building below can change it.
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) throw automation::AutomationError(53, "File not found: " + name);
        throw automation::AutomationError(75, "Path/File access error: " + name + " (" + std::strerror(error) + ")");
    }
    // Closes the file on every way out, including the decoder's throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, &std::fclose);
    Decoder decoder(name);
    char buffer[64 * 1024];
    for (;;) {
        const size_t count = std::fread(buffer, 1, sizeof buffer, file);
        if (count > 0) decoder.Write(buffer, count);
        // A short read means end of file or an error; ferror tells them apart and end of file ends
        // the loop normally.
        if (count < sizeof buffer) {
            if (std::ferror(file)) {
                const int error = errno;
                throw automation::AutomationError(75, "Path/File access error: " + name + " (" + std::strerror(error) + ")");
            }
            break;
        }
    }
    // Finish also handles files shorter than the signature length that Write kept buffered.
    return decoder.Finish();
}

Decoder::Decoder(std::string name) : m_name(std::move(name)) {}

Decoder::~Decoder() {
    if (m_loader != nullptr) {
        // A loader must be closed before it goes; its verdict no longer matters.
        gdk_pixbuf_loader_close(m_loader, nullptr);
        g_object_unref(m_loader);
    }
}

// The loader and the kept JPEG bytes are released before throwing, so a refused picture holds no
// memory while the error travels and the destructor finds a null loader.
void Decoder::Fail(const std::string& why) {
    if (m_loader != nullptr) {
        gdk_pixbuf_loader_close(m_loader, nullptr);
        g_object_unref(m_loader);
        m_loader = nullptr;
    }
    m_original.clear();
    m_original.shrink_to_fit();
    throw PictureError(m_name, why);
}

void Decoder::Write(const char* data, size_t size) {
    if (size == 0) return;
    // Counted before any buffering, so bytes held back for the signature are charged too.
    m_total += size;
    if (std::string why = BytesRefusal(static_cast<int64_t>(m_total)); !why.empty()) Fail(why);
    if (!m_started) {
        m_head.append(data, size);
        // Fewer than kSignatureBytes so far: keep buffering; Finish starts a picture that never
        // reaches this many.
        if (m_head.size() < kSignatureBytes) return;
        Start();
        // Moved out and cleared so m_head is left empty; the buffered bytes then go through Feed
        // like any later ones.
        std::string head = std::move(m_head);
        m_head.clear();
        Feed(reinterpret_cast<const unsigned char*>(head.data()), head.size());
        return;
    }
    Feed(reinterpret_cast<const unsigned char*>(data), size);
}

void Decoder::Start() {
    // The format must be known first: the bounds and the loader are both made for it.
    if (!Sniff(m_head, m_format)) Fail("is not a BMP, GIF, JPEG or PNG picture");
    m_started = true;
    m_bounds = std::make_unique<PictureBounds>(m_format);
    GError* error = nullptr;
    m_loader = gdk_pixbuf_loader_new_with_type(LoaderName(m_format), &error);
    if (m_loader == nullptr) {
        const std::string why = error != nullptr ? error->message : "no decoder";
        if (error != nullptr) g_error_free(error);
        Fail("cannot be decoded here (" + why + ")");
    }
    // The size is checked before the loader takes memory for the pixels:
    // asking for no pixels at all stops it.
    auto onSize = +[](GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
        auto* announced = static_cast<Decoder::Announced*>(data);
        announced->width = width;
        announced->height = height;
        // Computed in 64 bits: 50000 x 50000 is 2,500,000,000, past int's range.
        const int64_t pixels = int64_t{width} * height;
        if (width <= 0 || height <= 0) {
            announced->refusal = "has no pixels";
        } else if (pixels > MostPixels()) {
            announced->refusal = "is " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels, more than the " + std::to_string(MostPixels()) +
                                 " that TESSERA_MAX_PICTURE_PIXELS allows";
        } else if (width > kMostPixelsPerSide || height > kMostPixelsPerSide) {
            announced->refusal = "is " + std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels, more than " + std::to_string(kMostPixelsPerSide) + " on a side";
        }
        if (!announced->refusal.empty()) {
            gdk_pixbuf_loader_set_size(loader, 0, 0);
            return;
        }
        // One flag per row, so onArea counts each row once.
        announced->rowsDone.assign(static_cast<size_t>(height), false);
    };
    g_signal_connect(m_loader, "size-prepared", G_CALLBACK(onSize), &m_announced);
    // The loaders accept a file that stops early and leave the missing rows
    // blank; which rows arrived tells a cut-off picture from a whole one.
    auto onArea = +[](GdkPixbufLoader*, gint, gint y, gint, gint height, gpointer data) {
        auto* announced = static_cast<Decoder::Announced*>(data);
        // Rows come in any order: bottom-up in BMP, in passes when interlaced.
        const int end = std::min<int>(y + height, static_cast<int>(announced->rowsDone.size()));
        for (int row = std::max(y, 0); row < end; ++row) {
            if (!announced->rowsDone[row]) {
                announced->rowsDone[row] = true;
                ++announced->rowsCount;
            }
        }
    };
    g_signal_connect(m_loader, "area-updated", G_CALLBACK(onArea), &m_announced);
}

void Decoder::Feed(const unsigned char* data, size_t size) {
    if (m_ended) return;
    // The bounds may take fewer bytes than given; only those are decoded and kept, and their
    // refusal is raised before any decoding.
    const size_t taken = m_bounds->Take(data, size);
    if (!m_bounds->Refusal().empty()) Fail(m_bounds->Refusal());
    // The JPEG bytes are kept so Finish can check the end marker and attach them to the surface.
    if (m_format == Format::Jpeg) m_original.append(reinterpret_cast<const char*>(data), taken);
    // Small steps, so that the decoding time is looked at often.
    constexpr size_t kStep = 64 * 1024;
    for (size_t at = 0; at < taken; at += kStep) {
        Decode(data + at, std::min(kStep, taken - at));
    }
    // Once the bounds report the first frame complete, later bytes are ignored and a single ';'
    // byte is decoded to end the data there.
    if (m_bounds->FirstFrameDone()) {
        m_ended = true;
        const unsigned char trailer = ';';
        Decode(&trailer, 1);
    }
}

void Decoder::Decode(const unsigned char* data, size_t size) {
    // Time is added even when the write fails; the bounds' refusal is checked last because the
    // added time may cause it.
    const auto start = std::chrono::steady_clock::now();
    GError* error = nullptr;
    const gboolean ok = gdk_pixbuf_loader_write(m_loader, data, size, &error);
    std::string why = (!ok && error != nullptr) ? error->message : "";
    if (error != nullptr) g_error_free(error);
    m_bounds->AddDecodeTime(std::chrono::steady_clock::now() - start);
    // Checked before ok: the loader fails once asked for no pixels, and the recorded reason is the
    // one worth reporting.
    if (!m_announced.refusal.empty()) Fail(m_announced.refusal);
    if (!ok) Fail("is broken (" + why + ")");
    if (!m_bounds->Refusal().empty()) Fail(m_bounds->Refusal());
}

std::shared_ptr<const Picture> Decoder::Finish() {
    if (!m_started) {
        // No bytes arrived at all; a shorter head is started here and may still be sniffed.
        if (m_head.empty()) Fail("is empty");
        Start();
        std::string head = std::move(m_head);
        m_head.clear();
        Feed(reinterpret_cast<const unsigned char*>(head.data()), head.size());
    }
    GError* error = nullptr;
    // Closing tells the loader no more data follows; a cut-off file may fail only here.
    const gboolean ok = gdk_pixbuf_loader_close(m_loader, &error);
    std::string why = (!ok && error != nullptr) ? error->message : "";
    if (error != nullptr) g_error_free(error);
    if (!m_announced.refusal.empty()) Fail(m_announced.refusal);
    if (!ok) Fail("is broken or cut short (" + why + ")");

    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(m_loader);
    if (pixbuf == nullptr) Fail("holds no picture");
    // A GIF frame may cover only part of its picture, so only the other
    // formats are judged by their rows; the GIF loader reports a cut itself.
    if (m_format != Format::Gif && m_announced.rowsCount < gdk_pixbuf_get_height(pixbuf)) {
        // Example: a 100-row PNG cut after 60 rows can close without error yet report 60 of its
        // 100 rows here.
        Fail("is cut short: " + std::to_string(m_announced.rowsCount) + " of its " +
             std::to_string(gdk_pixbuf_get_height(pixbuf)) + " rows arrived");
    }
    if (m_format == Format::Jpeg && !HasJpegEnd(m_original)) Fail("is cut short: its last scan has no end");
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // Checked again on the decoded pixbuf, whose size need not match the announced one; the copy
    // below also needs 8-bit samples and 3 or 4 channels.
    if (width <= 0 || height <= 0 || int64_t{width} * height > MostPixels() || width > kMostPixelsPerSide ||
        height > kMostPixelsPerSide || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels != (alpha ? 4 : 3)) {
        Fail("has a size or layout that cannot be shown");
    }

    cairo_surface_t* surface = cairo_image_surface_create(alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        g_object_unref(m_loader);
        m_loader = nullptr;
        throw automation::AutomationError::OutOfMemory();
    }
    // cairo needs a flush before its pixel data is written directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    const guchar* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int targetStride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        // Each row starts at its own stride, which may include padding past the pixels themselves.
        const guchar* in = source + static_cast<size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<uint32_t*>(target + static_cast<size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            uint32_t r = in[0], g = in[1], b = in[2], a = alpha ? in[3] : 255;
            if (a != 255) {
                // cairo keeps colours multiplied by their opacity.
                r = (r * a + 127) / 255;
                g = (g * a + 127) / 255;
                b = (b * a + 127) / 255;
            }
            // One native-endian 32-bit word per pixel, alpha in the top byte, as cairo's formats
            // store them.
            out[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    g_object_unref(m_loader);
    m_loader = nullptr;

    // Attached as JPEG MIME data so vector targets can embed the original file instead of the
    // decoded pixels; if copying fails the picture still works without it.
    if (m_format == Format::Jpeg && !m_original.empty()) {
        auto* copy = static_cast<unsigned char*>(std::malloc(m_original.size()));
        if (copy != nullptr) {
            std::memcpy(copy, m_original.data(), m_original.size());
            if (cairo_surface_set_mime_data(surface, CAIRO_MIME_TYPE_JPEG, copy, m_original.size(), std::free, copy) !=
                CAIRO_STATUS_SUCCESS) {
                // cairo did not take the copy, so its free callback will never run.
                std::free(copy);
            }
        }
    }
    m_original.clear();
    m_original.shrink_to_fit();
    return std::shared_ptr<const Picture>(new Picture(surface, m_format, width, height));
}

// Pictures given the same id are counted once per page by HoldOnPage and can share one stored copy
// on vector targets.
void MarkSamePicture(const Picture& picture, const std::string& id) {
    auto* copy = static_cast<unsigned char*>(std::malloc(id.size()));
    if (copy == nullptr) return;  // only a larger file
    std::memcpy(copy, id.data(), id.size());
    if (cairo_surface_set_mime_data(picture.Surface(), CAIRO_MIME_TYPE_UNIQUE_ID, copy, id.size(), std::free, copy) !=
        CAIRO_STATUS_SUCCESS) {
        std::free(copy);
    }
}

void PaintStretched(cairo_t* cr, const Picture& picture, double x, double y, double width, double height) {
    // Zero, NaN and infinite sizes paint nothing; negative sizes pass and mirror the picture.
    if (!(width != 0) || !(height != 0) || !std::isfinite(width) || !std::isfinite(height)) return;
    // Only vector targets are charged, since they keep pictures until the page ends.
    if (cairo_surface_get_type(cairo_get_target(cr)) != CAIRO_SURFACE_TYPE_IMAGE) HoldOnPage(cairo_get_target(cr), picture);
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // Example: a 200 x 100 picture painted 50 x 50 scales by 0.25 and 0.5, so the rectangle below,
    // in picture units, fills the target box.
    cairo_scale(cr, width / picture.Width(), height / picture.Height());
    cairo_set_source_surface(cr, picture.Surface(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    // On a raster target the edge pixels are repeated outwards so an enlarged
    // picture keeps sharp, full-colour edges; vector targets scale it themselves.
    if (cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_IMAGE) {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    }
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, picture.Width(), picture.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace pictures
