#pragma once
// A picture box: a drawing surface in pixels with its own device context and
// the drawing operations of a form's picture control (clear, size in twips,
// foreground and fill colours, line width, lines, filled boxes, arcs, discs).
// The host learns that the picture changed through its refresh handler and
// can write it out as PNG. A picture takes memory for its pixels only once
// something is drawn on it (or its PNG is written), at its own size; one of
// more pixels than the maxScreenPixels setting fails with 7 then instead.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_types.h"

namespace pictures {
class Picture;
}

namespace forms {

class PictureBox {
public:
    enum class FillStyle { Solid = 0, Transparent = 1 };
    using RefreshHandler = std::function<void(const PictureBox&)>;

    // A picture of the given pixels per inch (0: the screen resolution
    // setting), 8.5 by 11 inches, white.
    explicit PictureBox(int dpi = 0);
    ~PictureBox();
    PictureBox(const PictureBox&) = delete;
    PictureBox& operator=(const PictureBox&) = delete;

    // Its device context, the same object for the picture's whole life.
    gdi::DeviceContext& DeviceContext() { return *m_dc; }

    void Clear();  // fills the picture with the background colour
    bool HasPixels() const { return m_dc->HasPixels(); }
    void SetScaleModePixels() {}  // coordinates are always pixels
    void SetSizeTwips(int32_t width, int32_t height);  // 1440 twips to the inch
    int WidthPixels() const { return m_dc->Width(); }
    int HeightPixels() const { return m_dc->Height(); }
    int Dpi() const;
    // New pixels per inch for the same size in twips (the screen moved to
    // another display): the picture is white again at its new pixel size.
    // Below 1 changes nothing; a size over the maxScreenPixels setting fails
    // with 7, changing nothing.
    void SetDpi(int dpi);

    // Its place over the parent's area (parent pixels) and whether it shows.
    void Move(int32_t left, int32_t top) {
        m_left = left;
        m_top = top;
    }
    int32_t Left() const { return m_left; }
    int32_t Top() const { return m_top; }
    void SetVisible(bool visible) { m_visible = visible; }
    bool Visible() const { return m_visible; }

    // Tells the host the picture changed.
    void Refresh();
    RefreshHandler SetRefreshHandler(RefreshHandler handler);

    gdi::ColorRef ForeColor() const { return m_properties.foreColor; }
    void SetForeColor(gdi::ColorRef color);  // also the text colour of the device context
    gdi::ColorRef BackColor() const { return m_properties.backColor; }
    void SetBackColor(gdi::ColorRef color) { m_properties.backColor = color & 0xffffff; }
    gdi::ColorRef FillColor() const { return m_properties.fillColor; }
    void SetFillColor(gdi::ColorRef color) { m_properties.fillColor = color & 0xffffff; }
    FillStyle GetFillStyle() const { return m_properties.fillStyle; }
    void SetFillStyle(FillStyle style) { m_properties.fillStyle = style; }
    int16_t LineWidth() const { return m_properties.lineWidth; }
    void SetLineWidth(int16_t width);  // below 1 counts as 1
    // The colours, fill style and line width, and the device context's
    // colours, modes and position, back as a new box has them; the picture
    // itself stays (the next Clear empties it).
    void ResetDrawingProperties();

    // Figures. Coordinates are rounded to whole pixels; lines and boxes cover
    // both end pixels.
    void DrawLine(float x1, float y1, float x2, float y2, gdi::ColorRef color);
    void FillBox(float x1, float y1, float x2, float y2, gdi::ColorRef color);
    // Angles in radians, counter-clockwise from the right, never filled.
    void DrawArc(float x, float y, float radius, gdi::ColorRef color, float start, float end);
    // A full circle outlined in color and, with a solid fill style, filled with the fill colour.
    void DrawDisc(float x, float y, float radius, gdi::ColorRef color);

    gdi::ColorRef GetPixel(int x, int y) const;  // 0xffffffff outside the picture
    // False when it cannot be written; fails with 52 for a path holding a NUL
    // byte, and with 7 when the picture's pixels could not be allocated.
    bool WritePng(const std::filesystem::path& path) const;
    // The same PNG handed to sink piece by piece; false when sink answers
    // false (which stops the writing) or encoding failed; 7 as above.
    using PngSink = std::function<bool(const unsigned char* data, size_t size)>;
    bool WritePng(const PngSink& sink) const;

    // The box's own picture (picture_box_picture.cpp): LoadPicture replaces it
    // with the picture in a file (an empty name only empties it) and fails as
    // pictures::Picture::Load does, keeping the old one; PaintPicture paints a
    // picture stretched or shrunk into a rectangle of whole pixels.
    void LoadPicture(const std::string& fileName);
    const std::shared_ptr<const pictures::Picture>& CurrentPicture() const { return m_picture; }
    void PaintPicture(const pictures::Picture& picture, int32_t x, int32_t y, int32_t width, int32_t height);

private:
    int PixelsOf(int32_t twips) const;  // at the picture's resolution

    std::unique_ptr<gdi::DeviceContext> m_dc;
    RefreshHandler m_refresh;
    // The box's drawing properties, as a new box has them.
    struct Properties {
        gdi::ColorRef foreColor = 0;
        gdi::ColorRef backColor = 0xffffff;
        gdi::ColorRef fillColor = 0;
        FillStyle fillStyle = FillStyle::Transparent;
        int16_t lineWidth = 1;
    };
    Properties m_properties;
    std::shared_ptr<const pictures::Picture> m_picture;
    int32_t m_widthTwips = 0;
    int32_t m_heightTwips = 0;
    int32_t m_left = 0;
    int32_t m_top = 0;
    bool m_visible = true;
};

}  // namespace forms
