#pragma once
// Grids of dark and light cells (2D barcodes) on a device context.

#include <cstdint>

#include "platform/gdi/device_context.h"

namespace gdi {

// A grid of cells, one byte a cell (non-zero dark), row after row,
// stretched over the rectangle: dark cells black, light ones white, nothing
// smoothed; the selected pen and brush are not used. An image gets whole
// pixels, each cell edge on the nearest pixel of an equal division of the
// rectangle. A document gets one image of one pixel a cell that the reader
// scales (written with /Interpolate false), so it stays sharp at any
// resolution and costs a few bytes instead of a figure per run of dark
// cells. False for a grid without cells; an empty or inverted rectangle
// draws nothing.
bool StretchCells(DeviceContext& dc, const unsigned char* cells, int columns, int rows, int32_t left, int32_t top,
                  int32_t right, int32_t bottom);

}  // namespace gdi
