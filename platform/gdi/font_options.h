#pragma once
// The cairo font options every text drawer of ours sets, so that the screen,
// the printer and the PDF writer lay text out alike: no hinting of outlines
// or of metrics (a glyph's advance is the face's own at every size, not
// rounded to the pixel grid of one resolution), grey smoothing where pixels
// are made.

struct _cairo;

namespace gdi {

void SetTextLayoutOptions(_cairo* cr);

}  // namespace gdi
