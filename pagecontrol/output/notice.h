#pragma once
// The bold notices a PDF run writes on the page display ("PDF Progress",
// "Downloading PDF Attachment", ...): 24-pixel bold Arial, centred on a point.

#include <string>

#include "platform/gdi/device_context.h"

namespace tessera {

// Selects a new notice font into dc and deletes the font it replaces, unless
// that is keep (the surface's own start-up font). The font stays selected.
void SelectNoticeFont(gdi::DeviceContext& dc, gdi::Handle keep);

// Writes text centred on x, its top on y, with a transparent background.
void WriteNotice(gdi::DeviceContext& dc, int32_t x, int32_t y, const std::string& text);

}  // namespace tessera
