/*
 * Lends the writer's PDF surface to device-context drawing at 1200 pixels per inch, remembering
 * the font the context starts with. Offer turns the writer's selection into a LogFont and makes
 * and selects a new font only when the last one differs or is no longer selected. The destructor
 * selects the starting font back before deleting the one it made.
 */
#include "components/pdfwriter/page_device_context.h"

#include <cmath>

#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/gdi/gdi_objects.h"

namespace kvrpdf {

PageDeviceContext::PageDeviceContext(_cairo_surface* surface, double widthInches, double heightInches)
    : m_dc(gdi::DeviceContext::CreateOnSurface(surface, kResolution, kResolution, widthInches, heightInches)) {
    if (!m_dc) throw automation::AutomationError::InvalidCall();
    m_stockFont = m_dc->GetCurrentObject(gdi::ObjectKind::Font);
}

PageDeviceContext::~PageDeviceContext() {
    m_dc->SelectObject(m_stockFont);
    if (m_font) gdi::DeleteObject(m_font);
}

uint32_t PageDeviceContext::Offer(const std::string& face, bool bold, double sizePoints, double angleDegrees,
                                  gdi::ColorRef color) {
    gdi::LogFont font;
    // A size too large for the context's pixels is as much an overflow as on the screen.
    font.height = automation::RoundToInt32(std::fabs(sizePoints) * kResolution / 72.0);
    font.escapement = automation::RoundToInt32(angleDegrees * 10);
    font.weight = bold ? 700 : 400;
    font.faceName = face;
    // Symbols and captions on every page mostly come with the same font.
    if (m_font && font == m_offered && m_dc->GetCurrentObject(gdi::ObjectKind::Font) == m_font) {
        m_dc->SetTextColor(color);
        return gdi::HandleOfDeviceContext(*m_dc);
    }
    const gdi::Handle made = gdi::CreateFontIndirect(font);
    // The new font is selected before the old one is deleted, so the font being deleted is no
    // longer selected.
    m_dc->SelectObject(made);
    if (m_font) gdi::DeleteObject(m_font);
    m_font = made;
    m_offered = font;
    m_dc->SetTextColor(color);
    return gdi::HandleOfDeviceContext(*m_dc);
}

}  // namespace kvrpdf
