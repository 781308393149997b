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

namespace pictures {

enum class Format { Bmp, Gif, Jpeg, Png };

// The automation error number of a file that is not a usable picture.
inline constexpr int32_t kInvalidPicture = 481;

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
    [[noreturn]] void Fail(const std::string& why);

    std::string m_name;
    std::string m_head;      // the first bytes, until the format is known
    std::string m_original;  // every byte of a JPEG picture
    bool m_started = false;
    Format m_format = Format::Png;
    size_t m_total = 0;
    _GdkPixbufLoader* m_loader = nullptr;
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
void PaintStretched(_cairo* cr, const Picture& picture, double x, double y, double width, double height);

}  // namespace pictures
