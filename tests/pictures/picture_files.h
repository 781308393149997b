#pragma once
// Picture files made by the tests themselves: PNG, JPEG and BMP through
// gdk-pixbuf's encoders, GIF through a small writer of our own.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace testpictures {

enum class Kind { Png, Jpeg, Gif, Bmp };

// Colour as 0xRRGGBB.
using Painter = std::function<uint32_t(int x, int y)>;

inline constexpr uint32_t kRed = 0xff0000;
inline constexpr uint32_t kBlue = 0x0000ff;
inline constexpr uint32_t kGreen = 0x00ff00;

// Left half red, right half blue: a stretched copy shows where both edges went.
inline uint32_t RedBlue(int x, int y, int width) {
    (void)y;
    return x < width / 2 ? kRed : kBlue;
}

namespace detail {

// A GIF with a four-colour table and one frame at (left, top) of frameWidth
// x frameHeight; every pixel is written as a literal code of 9 bits, with a
// clear code often enough that the width never grows.
inline std::string Gif(int width, int height, const Painter& paint, int left, int top, int frameWidth,
                       int frameHeight) {
    const uint32_t palette[4] = {kRed, kBlue, kGreen, 0xffffff};
    auto index = [&](uint32_t c) {
        for (int i = 0; i < 4; ++i) {
            if (palette[i] == c) return i;
        }
        return 3;
    };
    std::string out = "GIF89a";
    auto word = [&](int v) {
        out += static_cast<char>(v & 0xff);
        out += static_cast<char>((v >> 8) & 0xff);
    };
    word(width);
    word(height);
    out += static_cast<char>(0xf7);  // global table of 256 entries
    out += '\0';
    out += '\0';
    for (int i = 0; i < 256; ++i) {
        const uint32_t c = palette[i % 4];
        out += static_cast<char>((c >> 16) & 0xff);
        out += static_cast<char>((c >> 8) & 0xff);
        out += static_cast<char>(c & 0xff);
    }
    out += ',';
    word(left);
    word(top);
    word(frameWidth);
    word(frameHeight);
    out += '\0';
    out += static_cast<char>(8);  // minimum code size

    std::string data;
    uint32_t bits = 0;
    int count = 0;
    auto emit = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += 9;
        while (count >= 8) {
            data += static_cast<char>(bits & 0xff);
            bits >>= 8;
            count -= 8;
        }
    };
    int sinceClear = 0;
    emit(256);
    for (int y = 0; y < frameHeight; ++y) {
        for (int x = 0; x < frameWidth; ++x) {
            if (sinceClear == 250) {
                emit(256);
                sinceClear = 0;
            }
            emit(index(paint(left + x, top + y)));
            ++sinceClear;
        }
    }
    emit(257);
    if (count > 0) data += static_cast<char>(bits & 0xff);
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out += static_cast<char>(n);
        out += data.substr(at, n);
    }
    out += '\0';
    out += ';';
    return out;
}

}  // namespace detail

inline std::string Encode(Kind kind, int width, int height, const Painter& paint) {
    if (kind == Kind::Gif) return detail::Gif(width, height, paint, 0, 0, width, height);
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t c = paint(x, y);
            guchar* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            p[0] = static_cast<guchar>(c >> 16);
            p[1] = static_cast<guchar>(c >> 8);
            p[2] = static_cast<guchar>(c);
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const char* type = kind == Kind::Png ? "png" : kind == Kind::Jpeg ? "jpeg" : "bmp";
    gboolean ok = kind == Kind::Jpeg
                      ? gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, "quality", "95", nullptr)
                      : gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, nullptr);
    g_object_unref(pixbuf);
    if (!ok) {
        std::string why = error != nullptr ? error->message : "unknown";
        if (error != nullptr) g_error_free(error);
        throw std::runtime_error("cannot encode a test picture: " + why);
    }
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

// A GIF whose only frame covers the right half of its picture, in blue.
inline std::string GifRightHalfFrame(int width, int height) {
    return detail::Gif(width, height, [](int, int) { return kBlue; }, width / 2, 0, width - width / 2, height);
}

// The usual test picture: w x h, left half red, right half blue.
inline std::string RedBlue(Kind kind, int width = 40, int height = 20) {
    return Encode(kind, width, height, [width](int x, int y) { return RedBlue(x, y, width); });
}

// A PNG whose header claims width x height pixels; only the header is real.
inline std::string PngClaiming(uint32_t width, uint32_t height) {
    std::string real = Encode(Kind::Png, 1, 1, [](int, int) { return kRed; });
    // Signature (8), IHDR length and type (8), then the size: rewrite it and the chunk's CRC.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) real[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
    };
    put(16, width);
    put(20, height);
    uint32_t crc = 0xffffffffu;
    for (size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(real[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    put(29, crc ^ 0xffffffffu);
    return real;
}

}  // namespace testpictures
