#include <gtest/gtest.h>

#include "tests/render/render_access.h"

namespace tessera {
namespace {

TEST(Sketch, DrawsText) {
    TesseraCtrl control;
    LoadLines(control, {"Font^Arial^0^10", "Text^Total^1.5^2", "Font^Arial^1^11^90", "Text^Upwards^3^4", "Color^255^0^0",
                        "Font^Times New Roman^0^14", "Text^Centred top^4^1^6", "Font^Courier^0^12",
                        "Text^Courier text^1^3"});
    control.DrawPage(1);
    control.Screen().WritePng("/tmp/render_sketch.png");
    InkBox box = FindInk(control.Screen(), 100, 150, 300, 220);
    printf("ink %d %d %d %d\n", box.left, box.top, box.right, box.bottom);
}

}  // namespace
}  // namespace tessera
