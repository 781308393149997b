#pragma once
// Reads our barcodes back with ZXing-C++, from a screen picture, a device
// context's image or a rasterised PDF page.

#include <ZXing/ReadBarcode.h>

#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/forms/picture_box.h"
#include "tests/pdfwriter/poppler.h"

namespace barcodetest {

struct Reading {
    std::string text;   // as the reader shows it
    std::string bytes;  // the symbol's raw data bytes
};

// The symbols of the format found in a grey image (one byte per pixel).
inline std::vector<Reading> Read(const std::vector<unsigned char>& grey, int width, int height,
                                 ZXing::BarcodeFormat format) {
    std::vector<Reading> found;
    if (width <= 0 || height <= 0) return found;
    ZXing::ImageView view(grey.data(), width, height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    // This version's multi-symbol search trips over a linear symbol found on
    // several rows, and its single-symbol search misses PDF417 symbols that
    // the multi-symbol one finds: each format gets the search that works.
    ZXing::Results results;
    if (format == ZXing::BarcodeFormat::PDF417) {
        results = ZXing::ReadBarcodes(view, hints);
    } else {
        results.push_back(ZXing::ReadBarcode(view, hints));
    }
    for (const ZXing::Result& r : results) {
        if (!r.isValid()) continue;
        const ZXing::ByteArray& raw = r.bytes();
        found.push_back({r.text(), std::string(raw.begin(), raw.end())});
    }
    return found;
}

// A region of a picture in grey.
template <typename Picture>
std::vector<unsigned char> Grey(const Picture& picture, int x0, int y0, int width, int height) {
    std::vector<unsigned char> grey(static_cast<size_t>(width) * height, 255);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const gdi::ColorRef c = picture.GetPixel(x0 + x, y0 + y);
            if (c == 0xffffffff) continue;
            grey[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>((gdi::RedOf(c) * 30 + gdi::GreenOf(c) * 59 + gdi::BlueOf(c) * 11) / 100);
        }
    }
    return grey;
}

template <typename Picture>
std::vector<Reading> Read(const Picture& picture, int x0, int y0, int width, int height, ZXing::BarcodeFormat format) {
    return Read(Grey(picture, x0, y0, width, height), width, height, format);
}

inline std::vector<Reading> Read(const testpdf::Raster& raster, ZXing::BarcodeFormat format) {
    return Read(raster.pixels, raster.width, raster.height, format);
}

}  // namespace barcodetest
