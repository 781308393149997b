/*
 * Decodes the SetTextAlign flags into a TextPlacement by masking each group of bits.
 */
#include "platform/gdi/text_alignment.h"

#include "platform/gdi/gdi_types.h"

namespace gdi {

TextPlacement DecodeTextAlign(uint32_t align) {
    TextPlacement placement;
    // For example, 26 (24 | 2) gives along -1, Baseline and no position update; 4 alone matches
    // neither right nor centre and reads as left.
    const uint32_t horizontal = align & kTaCenter;
    placement.along = horizontal == kTaCenter ? -0.5 : horizontal == kTaRight ? -1.0 : 0.0;
    const uint32_t vertical = align & kTaBaseline;
    placement.vertical = vertical == kTaBaseline ? TextPlacement::Vertical::Baseline
                         : vertical == kTaBottom ? TextPlacement::Vertical::Bottom
                                                 : TextPlacement::Vertical::Top;
    placement.updatesPosition = (align & kTaUpdateCp) != 0;
    return placement;
}

}  // namespace gdi
