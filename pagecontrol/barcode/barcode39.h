#pragma once
// Code 39 symbols: our own encoder, drawn with plain device-context
// operations (pens, brushes, filled rectangles and one line of text). On a
// document (printer, PDF page) a symbol whose characters are all in the
// table goes out as one image of its bars and spaces, scaled without
// smoothing: the pixels the elements would cover one by one, in one
// operation.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/gdi/device_context.h"

namespace tessera::mBarcode39 {

// The ten-letter pattern of one character: letters 1 to 9 the elements (bar
// first, "S" narrow, "L" wide), letter 10 "I" the inter-character gap.
// Lower-case letters take their capital's pattern; anything else outside the
// 44-character table gives "error".
std::string Code39Pattern(char32_t character);

// Why data makes a symbol that does not scan: its first character outside
// the table, or a "*" inside it; empty when every character is fine.
std::string Code39Refusal(std::string_view data);

// Whole-pixel widths of the elements at a horizontal resolution.
struct ElementWidths {
    int32_t narrow;  // "S", one point
    int32_t wide;    // "L", two points
    int32_t gap;     // "I", one point
};
ElementWidths Code39ElementWidths(int16_t resolution);

// Draws "*" + data + "*" with its top-left corner at (left, top), bars and
// caption together `height` pixels tall, and moves left along: to the right
// edge of the stop character's gap, or with a caption to its centre. The caption (the data as given, centred under the
// bars, in the selected font and text colour) is written when printText is
// set. A character outside the table is drawn as a red square as tall as the
// bars at the position where the next character then starts. Returns those
// characters plus the steps whose arithmetic failed; the device context keeps
// its pen, brush and text alignment.
int32_t DrawCode39(gdi::DeviceContext& dc, std::string_view data, int32_t& left, int32_t top, int32_t height,
                   int16_t resolution, bool printText);

}  // namespace tessera::mBarcode39
