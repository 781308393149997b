/*
 * Makes and selects the bold notice font, then writes notices centred on a point; SelectNoticeFont
 * must run first so WriteNotice's text uses that font.
 */
#include "pagecontrol/output/notice.h"

#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/scoped_selection.h"

namespace tessera {
namespace {

constexpr int32_t kNoticeHeight = 24;
constexpr int32_t kBold = 700;
constexpr uint8_t kProofQuality = 2;
constexpr uint8_t kModernDefaultPitch = 0x30;

}  // namespace

void SelectNoticeFont(gdi::DeviceContext& dc, gdi::Handle keep) {
    gdi::LogFont font;
    font.height = kNoticeHeight;
    font.weight = kBold;
    font.charSet = 0;
    font.quality = kProofQuality;
    font.pitchAndFamily = kModernDefaultPitch;
    font.faceName = "Arial";
    gdi::Handle created = gdi::CreateFontIndirect(font);
    // If the font cannot be made, dc keeps its present font and no font is deleted.
    if (!created) return;
    gdi::Replace(dc, created, keep);
}

void WriteNotice(gdi::DeviceContext& dc, int32_t x, int32_t y, const std::string& text) {
    // A transparent background keeps the notice from painting a box over the page beneath it.
    dc.SetBkMode(gdi::kTransparent);
    dc.SetTextAlign(gdi::kTaCenter);
    dc.TextOut(x, y, text);
}

}  // namespace tessera
