#pragma once
// The text alignment flags (SetTextAlign, a Text line's field 4) read once,
// for every drawer that places text by them: device contexts and the PDF
// writer. Horizontal placement comes from bits 1 and 2 (left 0, right 2,
// centre 6), vertical from bits 3 and 4 (top 0, bottom 8, base line 24),
// and bit 0 asks for the current position instead of the given point.

#include <cstdint>

namespace gdi {

struct TextPlacement {
    // Where the text starts, as a share of its advance before the point:
    // 0 (left edge on it), -0.5 (centred on it) or -1 (right edge on it).
    double along = 0;
    enum class Vertical { Top, Bottom, Baseline } vertical = Vertical::Top;
    bool updatesPosition = false;  // TA_UPDATECP

    // From the reference point down to the base line, for a font of that
    // ascent and descent (any unit).
    double DownToBaseline(double ascent, double descent) const {
        switch (vertical) {
            case Vertical::Baseline: return 0;
            case Vertical::Bottom: return -descent;
            case Vertical::Top: break;
        }
        return ascent;
    }
};

TextPlacement DecodeTextAlign(uint32_t align);

}  // namespace gdi
