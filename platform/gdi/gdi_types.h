#pragma once
// Plain values of the drawing layer: colours, object handles, the font, pen
// and brush descriptions, and the flag values device contexts understand.
// The numbers are the classic graphics-interface ones, because report lines
// carry them (a Text line's alignment field goes straight to SetTextAlign).

#include <algorithm>
#include <cstdint>
#include <string>

namespace gdi {

// 0x00bbggrr: red in the lowest byte.
using ColorRef = uint32_t;

// A colour from components; a component above 255 counts as 255, a negative
// one as 0.
constexpr ColorRef Rgb(int red, int green, int blue) {
    auto clamp = [](int v) { return static_cast<ColorRef>(std::clamp(v, 0, 255)); };
    return clamp(red) | (clamp(green) << 8) | (clamp(blue) << 16);
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xff); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xff); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xff); }

// A drawing object as callers hold it. Zero is "no object". A deleted
// object's handle never comes back to life; using it simply fails.
struct Handle {
    uint32_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const Handle&) const = default;
};

enum class ObjectKind { Font, Pen, Brush, Palette };

// Stock objects (GetStockObject indices).
enum StockObject : int {
    kWhiteBrush = 0,
    kLightGrayBrush = 1,
    kGrayBrush = 2,
    kDarkGrayBrush = 3,
    kBlackBrush = 4,
    kNullBrush = 5,
    kWhitePen = 6,
    kBlackPen = 7,
    kNullPen = 8,
    kOemFixedFont = 10,
    kAnsiFixedFont = 11,
    kAnsiVarFont = 12,
    kSystemFont = 13,
    kDeviceDefaultFont = 14,
    kDefaultPalette = 15,
    kSystemFixedFont = 16,
    kDefaultGuiFont = 17,
};

// Font description; the fields of a logical font in their classic order.
struct LogFont {
    int32_t height = 0;  // > 0: cell height (ascent + descent); < 0: character (em) height
    int32_t width = 0;   // 0: the face's own proportions
    int32_t escapement = 0;  // tenths of a degree, counter-clockwise
    int32_t orientation = 0;
    int32_t weight = 0;  // 0: the face's default; 700: bold
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 0;
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0;
    std::string faceName;
    bool operator==(const LogFont&) const = default;
};

enum PenStyle : int { kPenSolid = 0, kPenNull = 5 };
enum BrushStyle : int { kBrushSolid = 0, kBrushNull = 1 };

struct LogPen {
    int style = kPenSolid;
    int32_t width = 0;  // device pixels; 0 draws one pixel wide
    ColorRef color = 0;
};

struct LogBrush {
    int style = kBrushSolid;
    ColorRef color = 0;
};

// Text alignment flags (SetTextAlign).
enum TextAlign : uint32_t {
    kTaLeft = 0,
    kTaTop = 0,
    kTaUpdateCp = 1,
    kTaRight = 2,
    kTaCenter = 6,
    kTaBottom = 8,
    kTaBaseline = 24,
};

// Background modes (SetBkMode).
enum BackgroundMode : int { kTransparent = 1, kOpaque = 2 };

// GetDeviceCaps indices.
enum DeviceCap : int {
    kHorzRes = 8,
    kVertRes = 10,
    kLogPixelsX = 88,
    kLogPixelsY = 90,
    kPhysicalWidth = 110,
    kPhysicalHeight = 111,
};

struct Point {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double cx = 0;
    double cy = 0;
};

}  // namespace gdi
