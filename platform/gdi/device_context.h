#pragma once
// A device context: a drawing target with the classic graphics-interface
// meaning. Objects are selected explicitly (select returns what it replaced),
// text goes out at a reference point under the text alignment and the font's
// escapement, lines run from the current position, and a path bracket
// collects figures to fill. Coordinates are whole device pixels.
//
// Two kinds of target: an image in memory (the screen picture), and a
// printer-like document that draws at a given resolution into a PDF file.
// An image gets its pixels when something is first drawn on it or its
// surface is asked for; until then it is one colour and costs nothing.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/gdi/gdi_types.h"

struct _cairo;
struct _cairo_surface;

namespace gdi {

class DeviceContext {
public:
    // An image of width x height pixels, white, that claims dpiX x dpiY pixels per inch.
    static std::unique_ptr<DeviceContext> CreateForImage(int width, int height, int dpiX, int dpiY);
    // A document of pages widthInches x heightInches, drawn at dpiX x dpiY
    // pixels per inch into a PDF file at path. Null when the file cannot be made.
    static std::unique_ptr<DeviceContext> CreateDocument(const std::filesystem::path& path, int dpiX, int dpiY,
                                                         double widthInches, double heightInches);
    // A context on someone else's document page: draws at dpiX x dpiY pixels
    // per inch on surface (a PDF surface measured in points, held by a
    // reference). Its pages and its file stay the owner's: EndPage and EndDoc
    // do nothing and return false.
    static std::unique_ptr<DeviceContext> CreateOnSurface(_cairo_surface* surface, int dpiX, int dpiY,
                                                          double widthInches, double heightInches);
    // The same document handed out piece by piece as it is made: writer gets
    // every stretch of bytes in order and answers false to stop the document
    // (drawing fails from then on). Null for a bad size or resolution.
    using DocumentWriter = std::function<bool(const unsigned char* data, size_t length)>;
    static std::unique_ptr<DeviceContext> CreateDocumentStream(DocumentWriter writer, int dpiX, int dpiY,
                                                               double widthInches, double heightInches);
    ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // Objects. Select returns the object of the same kind it replaced, or a
    // zero handle when the handle is not an object (nothing changes then).
    Handle SelectObject(Handle object);
    Handle GetCurrentObject(ObjectKind kind) const;
    // The selected font's description.
    LogFont GetCurrentFontDescription() const;

    // State.
    ColorRef SetTextColor(ColorRef color);
    ColorRef GetTextColor() const { return m_attributes.textColor; }
    ColorRef SetBkColor(ColorRef color);
    ColorRef GetBkColor() const { return m_attributes.bkColor; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_attributes.bkMode; }
    uint32_t SetTextAlign(uint32_t align);
    uint32_t GetTextAlign() const { return m_attributes.textAlign; }
    Point MoveTo(int32_t x, int32_t y);  // returns the previous position
    Point GetCurrentPosition() const { return m_attributes.position; }
    // The colours, modes, alignment and position back as a new context has
    // them (the selected objects are the caller's to put back).
    void ResetAttributes() { m_attributes = {}; }
    int GetDeviceCaps(int index) const;

    // Text in the selected font and the text colour. The text is UTF-8; bytes
    // that are not UTF-8 are read in the single-byte code page.
    bool TextOut(int32_t x, int32_t y, std::string_view text);
    // Advance width and cell height of a text, in device pixels.
    Size GetTextExtent(std::string_view text);
    // Ascent and descent of the selected font, whole pixels.
    int32_t FontAscent() const { return m_ascent; }
    int32_t FontDescent() const { return m_descent; }

    // Figures, in the selected pen and brush. Inside a path bracket they add to
    // the path instead of drawing.
    bool LineTo(int32_t x, int32_t y);
    bool Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom);
    bool AngleArc(int32_t x, int32_t y, uint32_t radius, float startDegrees, float sweepDegrees);
    bool BeginPath();
    bool EndPath();
    bool FillPath();

    // Documents: a page ends with EndPage, the next begins by drawing on it;
    // EndDoc finishes the file. False when the file could not be written.
    bool EndPage();
    bool EndDoc();
    // cairo's reason when drawing on this context has failed; empty while it has not.
    std::string DrawingFailure() const;
    bool IsDocument() const { return m_document; }

    // Images.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The colour of a pixel of an image; 0xffffffff outside it or for a document.
    ColorRef GetPixel(int x, int y) const;
    // Gives the image a new size (white, without pixels until drawn on);
    // selected objects and state stay.
    void ResizeImage(int width, int height);
    // Gives an image new pixels per inch (a screen moved to another display):
    // the selected font is measured again at them; the caller resizes the
    // image to match. Values below 1 and documents are left as they are.
    void SetImageResolution(int dpiX, int dpiY);
    // Fills the whole image with a colour; an image without pixels only
    // takes the colour.
    void FillImage(ColorRef color);
    // Whether the image has its pixels yet (a document always has).
    bool HasPixels() const { return !m_deferred; }
    // Fails with 7, naming TESSERA_MAX_SCREEN_PIXELS, when an image of
    // width x height pixels (at dpi pixels per inch, as the message says)
    // holds more pixels than that setting allows. An image asks before it
    // takes its pixels; a caller about to change an image's size may ask
    // first, so that a refused size changes nothing.
    static void RequireImageSize(int64_t width, int64_t height, int dpi);
    // Bytes of image pixels alive in the whole process.
    static size_t LiveImageBytes();

    // For the drawing layer's own use (picture boxes): the cairo context and
    // surface, for drawing, so an image gets its pixels.
    _cairo* Native();
    _cairo_surface* NativeSurface();

private:
    DeviceContext() = default;
    static std::unique_ptr<DeviceContext> NewDocument(_cairo_surface* surface, int dpiX, int dpiY,
                                                      double widthInches, double heightInches);
    void Attach(_cairo_surface* surface);
    void EnsurePixels();  // an image drawn on gets its pixels here
    void CountPixels(size_t bytes);
    void SelectDefaults();
    void RealizeFont();
    void ApplyFont();
    void ApplyPen();
    void StrokeOrAdd();
    double PenOffset() const;
    int DirectionOf(uint32_t align) const;

    struct Selected;
    std::unique_ptr<Selected> m_selected;

    _cairo_surface* m_surface = nullptr;
    _cairo* m_cr = nullptr;
    bool m_document = false;
    std::unique_ptr<DocumentWriter> m_writer;  // of a streamed document; outlives the surface
    bool m_deferred = false;            // an image without its pixels yet
    ColorRef m_deferredColor = 0xffffff;  // the colour such an image has
    size_t m_pixelBytes = 0;
    bool m_finished = false;
    bool m_borrowed = false;  // the surface belongs to another drawer
    int m_width = 0;
    int m_height = 0;
    int m_dpiX = 96;
    int m_dpiY = 96;

    // The settings a user of the context changes, as a new one has them.
    struct Attributes {
        ColorRef textColor = 0;
        ColorRef bkColor = 0xffffff;
        int bkMode = kOpaque;
        uint32_t textAlign = 0;
        Point position;
    };
    Attributes m_attributes;

    // The selected font as this context draws it.
    struct FontState;
    std::unique_ptr<FontState> m_font;
    int32_t m_ascent = 0;
    int32_t m_descent = 0;
    bool m_fontApplied = false;

    bool m_inPath = false;
    void* m_path = nullptr;  // the finished path of the last bracket (cairo_path_t)
};

}  // namespace gdi
