#pragma once
// The writer's current page offered as a device context, so that callers who
// draw with device-context operations (barcodes) draw into the PDF. It draws
// at a fine resolution of its own, at which whole-pixel rounding is invisible
// in vector output, and carries the writer's current font and colour.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_types.h"

struct _cairo_surface;

namespace kvrpdf {

class PageDeviceContext {
public:
    static constexpr int kResolution = 1200;  // pixels per inch

    // On the writer's surface (US Letter, in points). 5 when it cannot be made.
    explicit PageDeviceContext(_cairo_surface* surface, double widthInches, double heightInches);
    ~PageDeviceContext();
    PageDeviceContext(const PageDeviceContext&) = delete;
    PageDeviceContext& operator=(const PageDeviceContext&) = delete;

    // Selects a font like the writer's (size in points is the cell height,
    // angle in degrees) and its colour; returns the context's handle.
    uint32_t Offer(const std::string& face, bool bold, double sizePoints, double angleDegrees, gdi::ColorRef color);

    gdi::DeviceContext& Context() { return *m_dc; }

private:
    std::unique_ptr<gdi::DeviceContext> m_dc;
    gdi::Handle m_stockFont;  // selected at creation, put back at the end
    gdi::Handle m_font;       // the font this object made last
    gdi::LogFont m_offered;   // its description
};

}  // namespace kvrpdf
