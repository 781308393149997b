// A dense screen page (300 Text lines, 20 Font and 20 Color changes) drawn by
// the page control, beside a minimal program making the same cairo calls
// directly. The ratio of the two is the renderer's overhead.

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "platform/gdi/font_options.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/document/page_reader.h"
#include "platform/gdi/font_faces.h"

namespace tessera {

class TesseraCtrlTestAccess {
public:
    static PageReader& Reader(TesseraCtrl& c) { return *c.m_pageReader; }
};

}  // namespace tessera

namespace {

struct Style {
    const char* face;
    bool bold;
    int size;
    int red, green, blue;
};

const Style kStyles[] = {
    {"Arial", false, 10, 0, 0, 0},       {"Arial", true, 12, 200, 0, 0},   {"Times New Roman", false, 11, 0, 0, 160},
    {"Courier New", false, 9, 0, 100, 0}, {"Arial", false, 8, 90, 90, 90}, {"Times New Roman", true, 14, 0, 0, 0},
};

struct TextLine {
    std::string text;
    double x, y;
};

// The page as lines, and as the plain list of what it draws.
struct DensePage {
    std::vector<std::string> lines;
    std::vector<std::vector<TextLine>> runs;  // the text drawn under each of the 20 styles
    std::vector<int> styleOfRun;

    DensePage() {
        int text = 0;
        for (int change = 0; change < 20; ++change) {
            const Style& s = kStyles[change % 6];
            lines.push_back(std::string("Font^") + s.face + "^" + (s.bold ? "1" : "0") + "^" + std::to_string(s.size));
            lines.push_back("Color^" + std::to_string(s.red) + "^" + std::to_string(s.green) + "^" +
                            std::to_string(s.blue));
            styleOfRun.push_back(change % 6);
            runs.emplace_back();
            for (int i = 0; i < 15; ++i, ++text) {
                const double x = 0.5 + (text % 3) * 2.6;
                const double y = 0.6 + (text / 3) * 0.1;
                std::string words = "Invoice line " + std::to_string(text) + " Total 1,234.56";
                lines.push_back("Text^" + words + "^" + std::to_string(x) + "^" + std::to_string(y));
                runs.back().push_back({words, x, y});
            }
        }
    }
};

const DensePage& Page() {
    static const DensePage page;
    return page;
}

void BM_DrawPageOnScreen(benchmark::State& state) {
    tessera::TesseraCtrl control;
    std::string text;
    for (const std::string& line : Page().lines) text += line + "\r\n";
    tessera::TesseraCtrlTestAccess::Reader(control).LoadText(text);
    tessera::TesseraCtrlTestAccess::Reader(control).IndexPages();
    for (auto _ : state) {
        control.DrawPage(1);
        benchmark::DoNotOptimize(control.Screen().GetPixel(0, 0));
    }
}
BENCHMARK(BM_DrawPageOnScreen)->Unit(benchmark::kMillisecond);

// The same page straight onto a cairo image: clear, then per style a font and
// a colour, then every text at its pixel position.
void BM_DirectCairo(benchmark::State& state) {
    const int dpi = 96;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 816, 1056);
    cairo_t* cr = cairo_create(surface);
    // The options the screen lays its text out with.
    gdi::SetTextLayoutOptions(cr);
    const DensePage& page = Page();
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (size_t run = 0; run < page.runs.size(); ++run) {
            const Style& s = kStyles[page.styleOfRun[run]];
            const auto resolved = gdi::ResolveFace(s.face, s.bold, false);
            const gdi::FaceInfo& face = *resolved;
            cairo_set_font_face(cr, face.face);
            cairo_set_font_size(cr, dpi / 72.0 * s.size / (face.ascent + face.descent));
            cairo_set_source_rgb(cr, s.red / 255.0, s.green / 255.0, s.blue / 255.0);
            for (const TextLine& t : page.runs[run]) {
                cairo_move_to(cr, static_cast<int>(t.x * dpi + 0.5), static_cast<int>(t.y * dpi + 0.5) - 3);
                cairo_show_text(cr, t.text.c_str());
            }
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_DirectCairo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
