#pragma once
// A control's screen as its page last saw it, and what changed since: the
// rows that differ, in bands, each band's changed columns as a PNG. A page
// that paints the parts it is sent, in order, shows the whole screen, pixel
// for pixel. Encoding only what changed, and without compressing (loopback
// carries bytes cheaply; the time the page waits for is the worker's),
// keeps the picture a small share of the time a page takes to draw.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct _cairo_surface;
struct libdeflate_compressor;

namespace bridge {

// Appends a PNG (8-bit RGB, unfiltered) of a rectangle of 32-bit xRGB
// pixels; scratch holds the rows on their way.
void AppendPng(std::string& out, std::string& scratch, const uint8_t* pixels, size_t stride, int x, int y, int width,
               int height, libdeflate_compressor* compressor);

// Changed parts of the screen, and their PNGs one after the other.
struct ScreenUpdate {
    struct Part {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        size_t size = 0;  // of its PNG
    };
    std::vector<Part> parts;
    std::string pngs;
};

class ScreenDelta {
public:
    ScreenDelta();
    ~ScreenDelta();
    ScreenDelta(const ScreenDelta&) = delete;
    ScreenDelta& operator=(const ScreenDelta&) = delete;

    // What of the surface (a cairo RGB24 image) differs from the picture the
    // last call saw: all of it the first time and after the size changed;
    // nothing when nothing changed. Cut into updates of about mostBytes each
    // (a band is never cut). Valid until the next call.
    std::span<const ScreenUpdate> Take(_cairo_surface* surface, size_t mostBytes);

private:
    std::vector<uint32_t> m_seen;  // the picture the page has
    // Kept from call to call: megabytes allocated afresh for every picture
    // would cost more in page faults than the copying itself.
    std::vector<ScreenUpdate> m_updates;
    std::string m_scratch;
    int m_width = 0;
    int m_height = 0;
    libdeflate_compressor* m_compressor;
};

// The start of the binary WebSocket message of one update, followed by its
// PNGs: a 32-bit little-endian length, then the JSON header {event:
// "screen", object, width, height, dpi, final, parts: [{x, y, width,
// height, size}]}; dpi is the picture's pixels per inch, so that a page
// shows it at its size in inches. Only the last update of one picture is final.
std::string ScreenHead(int object, int width, int height, int dpi, bool final, const ScreenUpdate& update);

}  // namespace bridge
