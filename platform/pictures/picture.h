#pragma once
// Decoded pictures: BMP, GIF, JPEG and PNG, read through gdk-pixbuf's
// loaders for those four formats only (the bytes come from URLs in reports,
// so no other, less hardened, decoder ever sees them). The size a picture
// claims is checked against the maxPicturePixels setting before any memory
// is taken for its pixels. A JPEG picture keeps its original bytes so that
// a PDF can carry it as JPEG instead of re-encoding it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct _cairo;
struct _cairo_surface;
struct _GdkPixbufLoader;

namespace automation {
class AutomationError;
}

namespace pictures {

class PictureBounds;

enum class Format { Bmp, Gif, Jpeg, Png };

// The format the first bytes of a file announce; false when they are not
// those of a picture of the four formats (at least 8 bytes are needed).
bool SniffFormat(std::string_view head, Format& format);

// The automation error number of a file that is not a usable picture.
inline constexpr int32_t kInvalidPicture = 481;

// The error of the picture called name (a file name or a URL) refused for
// why: 481, "Invalid picture: <name> <why>".
automation::AutomationError PictureError(const std::string& name, const std::string& why);

// Why a picture of total bytes so far is refused: a compressed picture is
// never larger than its pixels at four bytes each (the maxPicturePixels
// setting), plus room for headers and metadata. Empty while within that.
// The decoder and the downloads of pictures both stop here.
std::string BytesRefusal(int64_t total);

class Picture {
public:
    // Decodes the file at path. Fails with 53 when it is missing or cannot be
    // read, with 481 when it is not a picture of the four formats, is
    // broken or truncated, or is larger than the settings allow; the text
    // names the file.
    static std::shared_ptr<const Picture> Load(const std::filesystem::path& path);

    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    Format GetFormat() const { return m_format; }
    // The pixels as a cairo image surface; a JPEG picture's surface carries
    // its original bytes as JPEG data for PDF output.
    _cairo_surface* Surface() const { return m_surface; }

private:
    friend class Decoder;
    Picture(_cairo_surface* surface, Format format, int width, int height);

    _cairo_surface* m_surface;
    Format m_format;
    int m_width;
    int m_height;
};

// Decodes a picture whose bytes arrive in pieces (a download). name is what
// error texts call the picture (a file name or a URL).
class Decoder {
public:
    explicit Decoder(std::string name);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Takes the next bytes; fails with 481 as soon as the bytes cannot be a
    // picture the settings allow.
    void Write(const char* data, size_t size);
    // The picture, after the last bytes; 481 when it is incomplete.
    std::shared_ptr<const Picture> Finish();

private:
    void Start();
    void Feed(const unsigned char* data, size_t size);
    void Decode(const unsigned char* data, size_t size);
    [[noreturn]] void Fail(const std::string& why);

    std::string m_name;
    std::string m_head;      // the first bytes, until the format is known
    std::string m_original;  // every byte of a JPEG picture
    bool m_started = false;
    Format m_format = Format::Png;
    size_t m_total = 0;
    _GdkPixbufLoader* m_loader = nullptr;
    std::unique_ptr<PictureBounds> m_bounds;
    bool m_ended = false;  // the bytes after the decoded part are dropped
    // Set by the loader's size announcement.
    struct Announced {
        int width = 0;
        int height = 0;
        std::string refusal;
        std::vector<bool> rowsDone;  // the rows the loader has filled so far
        int rowsCount = 0;
    } m_announced;
};

// Tells document surfaces (PDF) that every picture marked with the same id
// is one picture: the file then holds it once however often it is painted.
// The id must stand for the picture's content within one document.
void MarkSamePicture(const Picture& picture, const std::string& id);

// Paints the picture stretched or shrunk to fill the rectangle (x, y,
// width, height) in the context's current units, with a good filter. A
// negative width or height mirrors the picture; a zero one draws nothing.
//
// A vector target (PDF) holds every picture painted on a page until the page
// ends, so the pixels of the distinct pictures of one page are bounded by
// the maxPicturePixels setting too: one more fails with 481 and paints
// nothing.
void PaintStretched(_cairo* cr, const Picture& picture, double x, double y, double width, double height);

// Tells the page bound that the target's page has ended (its pictures are
// written out and let go).
void PageEnded(_cairo_surface* target);

}  // namespace pictures
