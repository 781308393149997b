// The screen's changed parts: only the bands and columns that changed, and
// PNGs that paint back to the same pixels.

#include <cairo.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "hosts/bridge/screen_delta.h"
#include "page_screen.h"
#include "running_bridge.h"

namespace {

using bridge::ScreenDelta;
using bridge::ScreenUpdate;

// Owns an RGB24 cairo surface, filled white at first, that the tests paint on as the bridge's
// screen.
class Surface {
public:
    Surface(int width, int height) : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {
        Fill(0, 0, width, height, 0xffffff);
    }
    ~Surface() { cairo_surface_destroy(m_surface); }
    void Fill(int x, int y, int width, int height, uint32_t color) {
        cairo_t* cr = cairo_create(m_surface);
        // The red channel is not masked, so colours must fit in 0xRRGGBB.
        cairo_set_source_rgb(cr, (color >> 16) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0);
        cairo_rectangle(cr, x, y, width, height);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    cairo_surface_t* Get() const { return m_surface; }

private:
    cairo_surface_t* m_surface;
};

// The updates as the page receives them.
std::vector<nlohmann::json> AsEvents(std::span<const ScreenUpdate> updates, int width, int height) {
    std::vector<nlohmann::json> events;
    for (size_t i = 0; i < updates.size(); ++i) {
        // Each update's head is joined with its PNG bytes into the binary message the page gets,
        // then parsed the way the page parses it. Only the last update of a Take is marked final.
        events.push_back(bridgetest::ParseScreenMessage(
            bridge::ScreenHead(7, width, height, 96, i + 1 == updates.size(), updates[i]) + updates[i].pngs));
    }
    return events;
}

std::vector<std::vector<int>> Rectangles(std::span<const ScreenUpdate> updates) {
    std::vector<std::vector<int>> found;
    for (const ScreenUpdate& update : updates) {
        for (const auto& part : update.parts) found.push_back({part.x, part.y, part.width, part.height});
    }
    return found;
}

TEST(ScreenDelta, SendsTheWholePictureFirstThenOnlyWhatChanged) {
    Surface surface(100, 70);
    surface.Fill(10, 10, 30, 5, 0x204080);
    ScreenDelta delta;
    const std::string png = testing::TempDir() + "screen-delta.png";

    // The first Take sends every band whole; 70 rows give bands at 0, 32 and 64, the last one 6
    // rows high.
    std::span<const ScreenUpdate> updates = delta.Take(surface.Get(), 1 << 20);
    // Bands of 32 rows, each whole at first.
    EXPECT_EQ(Rectangles(updates), (std::vector<std::vector<int>>{{0, 0, 100, 32}, {0, 32, 100, 32}, {0, 64, 100, 6}}));
    // Magenta is not in any fill, so any pixel the updates fail to paint counts as a difference.
    bridgetest::PageScreen shown(100, 70, 0xff00ff);
    for (const auto& event : AsEvents(updates, 100, 70)) shown.Paint(event);
    ASSERT_EQ(cairo_surface_write_to_png(surface.Get(), png.c_str()), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(shown.Differences(png), 0);

    struct Change {
        const char* what;
        std::vector<std::vector<int>> fills;  // x, y, width, height, colour
        std::vector<std::vector<int>> parts;
    };
    // Each part spans a band's full height but only the columns from its leftmost to its rightmost
    // changed pixel. Pixels at x = 3 and x = 97 in one band give x 3 with width 95, while pixels
    // in different bands give one part each.
    const Change changes[] = {
        {"nothing", {}, {}},
        {"one pixel", {{50, 40, 1, 1, 0x000000}}, {{50, 32, 1, 32}}},
        {"two pixels of one band", {{3, 1, 1, 1, 0x111111}, {97, 30, 1, 1, 0x222222}}, {{3, 0, 95, 32}}},
        {"one in each of two bands", {{0, 0, 1, 1, 0x333333}, {99, 69, 1, 1, 0x444444}}, {{0, 0, 1, 32}, {99, 64, 1, 6}}},
        {"across a band's edge", {{20, 30, 5, 4, 0x555555}}, {{20, 0, 5, 32}, {20, 32, 5, 32}}},
    };
    // Neither the surface nor the shown picture is reset between changes, so each Take is compared
    // against everything painted before it.
    for (const Change& change : changes) {
        for (const auto& fill : change.fills) surface.Fill(fill[0], fill[1], fill[2], fill[3], static_cast<uint32_t>(fill[4]));
        updates = delta.Take(surface.Get(), 1 << 20);
        EXPECT_EQ(Rectangles(updates), change.parts) << change.what;
        for (const auto& event : AsEvents(updates, 100, 70)) shown.Paint(event);
        ASSERT_EQ(cairo_surface_write_to_png(surface.Get(), png.c_str()), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(shown.Differences(png), 0) << change.what;
    }

    // A new size starts over with the whole picture.
    Surface larger(120, 40);
    // After a change of size, the first Take of 120 by 40 is again whole bands: 32 rows, then 8.
    EXPECT_EQ(Rectangles(delta.Take(larger.Get(), 1 << 20)),
              (std::vector<std::vector<int>>{{0, 0, 120, 32}, {0, 32, 120, 8}}));
}

TEST(ScreenDelta, CutsALargePictureIntoMessagesOfBoundedSize) {
    Surface surface(200, 200);
    ScreenDelta delta;
    // A band of 200 by 32 stored is about 19 kB: four bands fill 64 kB and more.
    const std::span<const ScreenUpdate> updates = delta.Take(surface.Get(), 64 * 1024);
    // The 64 KiB limit splits the first Take over at least two messages.
    ASSERT_GE(updates.size(), 2u);
    size_t parts = 0;
    for (const ScreenUpdate& update : updates) {
        // A message may go past the limit by up to one band's PNG, so the bound allows 20 KiB
        // more.
        EXPECT_LT(update.pngs.size(), 64 * 1024 + 20 * 1024);
        parts += update.parts.size();
    }
    // 200 rows make 6 bands of 32 and one of 8, each a part whether alone or shared in a message.
    EXPECT_EQ(parts, 7u);
    const auto events = AsEvents(updates, 200, 200);
    // Only the last message is marked final.
    for (size_t i = 0; i < events.size(); ++i) EXPECT_EQ(events[i]["final"].get<bool>(), i + 1 == events.size());
}

}  // namespace
