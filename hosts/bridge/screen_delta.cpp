/*
 * Compares a cairo image with the copy last encoded and turns what changed into unfiltered, stored
 * PNGs. Take walks the image in bands of 32 rows, widens each band's column range over every
 * changed pixel, copies the new rows into m_seen, and appends one PNG per changed band to the
 * current update, starting another once the current one's PNG bytes reach mostBytes. AppendPng
 * builds each PNG by hand: signature, IHDR, one IDAT of zlib data from libdeflate, and IEND, each
 * chunk with its CRC. ScreenHead puts a length-prefixed JSON list of an update's parts before its
 * PNGs.
 */
#include "hosts/bridge/screen_delta.h"

#include <cairo.h>
#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include <nlohmann/json.hpp>

namespace bridge {
namespace {

// Rows compared and sent together: small enough that a change of one line
// of text sends little, large enough that a whole page is few parts.
constexpr int kBandRows = 32;
// Stored, not compressed: see the header.
constexpr int kCompressionLevel = 0;

// PNG numbers are big-endian, unlike the relay frame header.
void PutBig32(std::string& out, uint32_t value) {
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                           static_cast<char>(value)};
    out.append(bytes, 4);
}

// A chunk is length, type, data and a CRC; the CRC covers the type and data but not the length,
// hence start marks the type.
void AppendChunk(std::string& out, const char* type, const void* data, size_t size) {
    PutBig32(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.append(type, 4);
    if (size > 0) out.append(static_cast<const char*>(data), size);
    PutBig32(out, libdeflate_crc32(0, out.data() + start, size + 4));
}

}  // namespace

void AppendPng(std::string& out, std::string& raw, const uint8_t* pixels, size_t stride, int x, int y, int width,
               int height, libdeflate_compressor* compressor) {
    // A filter byte then three bytes per pixel: a 100-pixel-wide rectangle takes 301 bytes a row.
    const size_t rowBytes = 1 + 3 * static_cast<size_t>(width);
    // One byte of room past the rows: each pixel is stored as four bytes
    // whose last the next pixel overwrites.
    raw.resize(rowBytes * static_cast<size_t>(height) + 1);
    auto* to = reinterpret_cast<uint8_t*>(raw.data());
    for (int row = 0; row < height; ++row) {
        // The stride is in bytes and x in pixels, so x is added after the cast to 32-bit pixels.
        const auto* from = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y + row) * stride) + x;
        *to++ = 0;  // no filter
        for (int column = 0; column < width; ++column) {
            const uint32_t pixel = from[column];  // 0x..RRGGBB
            // Swaps red and blue so the low byte is red: pixel 0x00112233 gives rgb 0x00332211 and
            // bytes 11 22 33, red first as PNG wants.
            const uint32_t rgb = ((pixel >> 16) & 0xff) | (pixel & 0xff00) | ((pixel & 0xff) << 16);
            const uint8_t bytes[4] = {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                                      static_cast<uint8_t>(rgb >> 16), 0};
            std::memcpy(to, bytes, 4);
            to += 3;
        }
    }
    // The spare byte is dropped so that only the rows are compressed.
    raw.resize(rowBytes * static_cast<size_t>(height));

    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    out.append(kSignature, 8);
    const uint8_t header[13] = {static_cast<uint8_t>(width >> 24), static_cast<uint8_t>(width >> 16),
                                static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                                static_cast<uint8_t>(height >> 24), static_cast<uint8_t>(height >> 16),
                                static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                8, 2, 0, 0, 0};  // 8-bit RGB, deflate, no filter method, not interlaced
    AppendChunk(out, "IHDR", header, sizeof header);

    // The compressed data goes straight after its chunk's length and type.
    const size_t bound = libdeflate_zlib_compress_bound(compressor, raw.size());
    // The bound is the most the zlib output can take, so it is written in place eight bytes on and
    // the length and type are filled in once its size is known.
    const size_t start = out.size();
    out.resize(start + 8 + bound);
    const size_t size = libdeflate_zlib_compress(compressor, raw.data(), raw.size(), out.data() + start + 8, bound);
    if (size == 0) throw std::bad_alloc();  // cannot happen with the bound's room
    out.resize(start + 8 + size);
    out[start + 0] = static_cast<char>(size >> 24);
    out[start + 1] = static_cast<char>(size >> 16);
    out[start + 2] = static_cast<char>(size >> 8);
    out[start + 3] = static_cast<char>(size);
    std::memcpy(out.data() + start + 4, "IDAT", 4);
    // The CRC runs over the type and the data: size plus four bytes from the type.
    PutBig32(out, libdeflate_crc32(0, out.data() + start + 4, size + 4));

    AppendChunk(out, "IEND", nullptr, 0);
}

ScreenDelta::ScreenDelta() : m_compressor(libdeflate_alloc_compressor(kCompressionLevel)) {
    if (m_compressor == nullptr) throw std::bad_alloc();
}

ScreenDelta::~ScreenDelta() { libdeflate_free_compressor(m_compressor); }

std::span<const ScreenUpdate> ScreenDelta::Take(cairo_surface_t* surface, size_t mostBytes) {
    // Flushing makes cairo's pending drawing land in the pixel data read below.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    const uint8_t* pixels = cairo_image_surface_get_data(surface);
    size_t used = 0;
    // Nothing to send, and m_seen stays as it was.
    if (pixels == nullptr || width <= 0 || height <= 0) return {};

    // The first call (m_width starts at 0) and any change of size resend everything and restart
    // m_seen at the new size.
    const bool whole = width != m_width || height != m_height;
    if (whole) {
        m_seen.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        m_width = width;
        m_height = height;
    }
    const auto rowBytes = static_cast<size_t>(width) * 4;
    // The last band may be shorter: 70 rows give bands of 32, 32 and 6.
    for (int top = 0; top < height; top += kBandRows) {
        const int rows = std::min(kBandRows, height - top);
        // An empty extent; right stays -1 when no row of the band changed.
        int left = width;
        int right = -1;
        for (int row = top; row < top + rows; ++row) {
            const auto* now = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(row) * stride);
            uint32_t* seen = m_seen.data() + static_cast<size_t>(row) * static_cast<size_t>(width);
            if (whole) {
                left = 0;
                right = width - 1;
            } else {
                if (std::memcmp(now, seen, rowBytes) == 0) continue;
                // Only columns outside the band's extent so far can widen it.
                int first = 0;
                while (first < left && now[first] == seen[first]) ++first;
                int last = width - 1;
                while (last > right && now[last] == seen[last]) --last;
                // An earlier row's extent 10..50 and a change at columns 5 and 30 give 5..50.
                left = std::min(left, first);
                right = std::max(right, last);
            }
            // m_seen keeps what has been encoded, so the next call compares against what the page
            // was sent.
            std::memcpy(seen, now, rowBytes);
        }
        if (right < 0) continue;
        // Bands are never split, so an update can exceed mostBytes by one band; updates and their
        // buffers are reused across calls.
        if (used == 0 || m_updates[used - 1].pngs.size() >= mostBytes) {
            if (used == m_updates.size()) m_updates.emplace_back();
            m_updates[used].parts.clear();
            m_updates[used].pngs.clear();  // its room stays
            ++used;
        }
        ScreenUpdate& update = m_updates[used - 1];
        const size_t before = update.pngs.size();
        AppendPng(update.pngs, m_scratch, pixels, stride, left, top, right - left + 1, rows, m_compressor);
        // The size lets the page cut the joined PNGs apart, in order.
        update.parts.push_back({left, top, right - left + 1, rows, update.pngs.size() - before});
    }
    // Updates beyond used are left over from earlier calls and stay outside the span.
    return {m_updates.data(), used};
}

std::string ScreenHead(int object, int width, int height, int dpi, bool final, const ScreenUpdate& update) {
    nlohmann::json parts = nlohmann::json::array();
    for (const ScreenUpdate::Part& part : update.parts) {
        parts.push_back({{"x", part.x}, {"y", part.y}, {"width", part.width}, {"height", part.height}, {"size", part.size}});
    }
    const std::string json = nlohmann::json{{"event", "screen"}, {"object", object}, {"width", width}, {"height", height},
                                            {"dpi", dpi}, {"final", final}, {"parts", std::move(parts)}}
                                 .dump();
    std::string head(4, '\0');
    const auto size = static_cast<uint32_t>(json.size());
    // Lowest byte first, as in the frame header: a 300-byte JSON gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((size >> (8 * i)) & 0xff);
    return head + json;
}

}  // namespace bridge
