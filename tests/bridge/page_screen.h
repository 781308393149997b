#pragma once
// A page's picture of a control's screen, painted from the bridge's screen
// messages the way tessera.js paints them, to compare with what
// `tessera render` draws.

#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

struct _cairo_surface;

namespace bridgetest {

class PageScreen {
public:
    // A picture of this size in one colour (0xRRGGBB).
    PageScreen(int width, int height, uint32_t color);
    ~PageScreen();
    PageScreen(const PageScreen&) = delete;
    PageScreen& operator=(const PageScreen&) = delete;

    // Paints the parts of a screen event (ParseScreenMessage's form); throws
    // for a part that is no PNG, or whose size or place does not fit.
    void Paint(const nlohmann::json& screen);
    // The pixels that differ from the picture in a PNG file; all of them
    // when its size differs.
    int64_t Differences(const std::filesystem::path& png) const;

private:
    _cairo_surface* m_surface;
};

}  // namespace bridgetest
