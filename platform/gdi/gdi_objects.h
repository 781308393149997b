#pragma once
// Drawing objects: fonts, pens, brushes and the palette, created and deleted
// explicitly and shared by every device context of the process. Stock objects
// exist once and are never deleted. The live count lets tests prove that a
// page, a print run or a control's shut-down leaves nothing behind.

#include <cstddef>
#include <optional>

#include "platform/gdi/gdi_types.h"

namespace gdi {

Handle CreateFontIndirect(const LogFont& font);
Handle CreatePen(int style, int32_t width, ColorRef color);
Handle CreateSolidBrush(ColorRef color);
Handle GetStockObject(int index);  // zero handle for an unknown index

// False for a stock object, for a handle that is not (or no longer) an
// object, and for an object still selected into a device context.
bool DeleteObject(Handle object);

std::optional<ObjectKind> KindOf(Handle object);
bool IsStockObject(Handle object);
std::optional<LogFont> GetFontDescription(Handle font);
std::optional<LogPen> GetPenDescription(Handle pen);
std::optional<LogBrush> GetBrushDescription(Handle brush);

// Objects created and not yet deleted (stock objects do not count).
size_t LiveObjectCount();
size_t LiveObjectCount(ObjectKind kind);

}  // namespace gdi
