// Symbols on documents (the printer and the PDF page): each symbol as one
// image, of its bars and spaces or of its modules, without smoothing. Rasterised at the document's resolution,
// every edge lands within one pixel of where whole-pixel drawing puts it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "components/pdf417/anx417.h"
#include "pagecontrol/barcode/barcode39.h"
#include "platform/gdi/cell_grid.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/barcode/report_targets.h"

namespace tessera {
namespace {

constexpr int kDpi = 600;

// The document's first page content, uncompressed, and the file's objects.
struct Uncompressed {
    std::string file;
    std::string content;
};

Uncompressed Uncompress(const std::filesystem::path& pdf) {
    const auto qdf = pdf.parent_path() / (pdf.stem().string() + "-qdf.pdf");
    const std::string command =
        "qpdf --qdf --object-streams=disable " + testpdf::Quote(pdf) + " " + testpdf::Quote(qdf) + " 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(qdf, std::ios::binary);
    Uncompressed u;
    u.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // qpdf marks each page's content stream with a comment.
    const size_t mark = u.file.find("%% Contents for page 1");
    const size_t start = u.file.find("stream\n", mark);
    const size_t end = u.file.find("endstream", start);
    if (mark != std::string::npos && start != std::string::npos && end != std::string::npos) {
        u.content = u.file.substr(start + 7, end - start - 7);
    }
    return u;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Operators of a content stream, one line each as cairo writes them.
size_t CountOperator(const std::string& content, const std::string& op) {
    std::istringstream lines(content);
    size_t n = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        for (std::string word; words >> word;) n += word == op;
    }
    return n;
}

// What a pixel shows: the symbols are black, white and the red square of a
// character outside the table. In the unsmoothed grey raster red is grey 76.
enum class Shade { Black, Red, White };

Shade ShadeOfGrey(int grey) { return grey < 38 ? Shade::Black : grey < 166 ? Shade::Red : Shade::White; }

Shade ShadeOf(gdi::ColorRef color) {
    return color == 0 ? Shade::Black : color == gdi::Rgb(255, 0, 0) ? Shade::Red : Shade::White;
}

// Every pixel of the raster has the shade of the reference image there, or
// of a neighbour within one pixel: edges have moved by at most one pixel.
void ExpectEdgesWithinOnePixel(const testpdf::Raster& raster, const gdi::DeviceContext& reference, int x0, int y0) {
    ASSERT_GT(raster.width, 0);
    int differing = 0, dark = 0;
    for (int y = 0; y < raster.height; ++y) {
        for (int x = 0; x < raster.width; ++x) {
            const Shade shade = ShadeOfGrey(raster.At(x, y));
            dark += shade != Shade::White;
            auto referenceShade = [&](int dx, int dy) { return ShadeOf(reference.GetPixel(x0 + x + dx, y0 + y + dy)); };
            if (referenceShade(0, 0) == shade) continue;
            ++differing;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) near = referenceShade(dx, dy) == shade;
            }
            ASSERT_TRUE(near) << "pixel " << x << "," << y << " is more than one pixel from its place";
        }
    }
    EXPECT_GT(dark, 1000) << "the symbol is there";
    EXPECT_LT(differing, dark / 4) << "only edges differ";
}

struct Pair {
    std::filesystem::path file;
    std::unique_ptr<gdi::DeviceContext> document;
    std::unique_ptr<gdi::DeviceContext> image;
};

Pair MakePair(const std::string& name) {
    Pair p;
    p.file = barcodetest::ScratchFile(name);
    p.document = gdi::DeviceContext::CreateDocument(p.file, kDpi, kDpi, 8.5, 11);
    p.image = gdi::DeviceContext::CreateForImage(5 * kDpi, 3 * kDpi, kDpi, kDpi);
    return p;
}

TEST(VectorSymbols, Code39IsOneUnsmoothedImageOfItsBarsAndSpaces) {
    Pair p = MakePair("code39.pdf");
    for (gdi::DeviceContext* dc : {p.document.get(), p.image.get()}) {
        int32_t x = kDpi / 2;
        EXPECT_EQ(mBarcode39::DrawCode39(*dc, "SF7731902GB", x, kDpi / 2, kDpi, kDpi, false), 0);
    }
    ASSERT_TRUE(p.document->EndDoc());

    const Uncompressed u = Uncompress(p.file);
    EXPECT_EQ(Count(u.file, "/Subtype /Image"), 1u);
    EXPECT_EQ(Count(u.file, "/Interpolate false"), 1u);
    EXPECT_EQ(Count(u.file, "/BitsPerComponent 1"), 1u);
    EXPECT_EQ(CountOperator(u.content, "Do"), 1u);
    EXPECT_EQ(CountOperator(u.content, "re") + CountOperator(u.content, "f") + CountOperator(u.content, "S"), 0u)
        << "no figures";

    // Without smoothing every bar and space keeps its width exactly.
    const testpdf::Raster r = testpdf::Rasterize(p.file, kDpi, 0, 0, 5 * kDpi, 2 * kDpi);
    ASSERT_GT(r.width, 0);
    for (int y : {kDpi / 2 + 10, kDpi}) {
        for (int x = 0; x < r.width; ++x) ASSERT_EQ(r.Dark(x, y), p.image->GetPixel(x, y) == 0) << x << "," << y;
    }
    ExpectEdgesWithinOnePixel(r, *p.image, 0, 0);
}

TEST(VectorSymbols, Code39WithACharacterOutsideTheTableDrawsElementByElement) {
    Pair p = MakePair("code39-red.pdf");
    for (gdi::DeviceContext* dc : {p.document.get(), p.image.get()}) {
        int32_t x = kDpi / 2;
        EXPECT_EQ(mBarcode39::DrawCode39(*dc, "A#B", x, kDpi / 2, kDpi, kDpi, false), 1);
    }
    ASSERT_TRUE(p.document->EndDoc());
    const Uncompressed u = Uncompress(p.file);
    EXPECT_EQ(CountOperator(u.content, "Do"), 0u);
    EXPECT_GT(CountOperator(u.content, "f"), 2u);

    // The red square lies under the next character exactly as on the screen.
    const testpdf::Raster r = testpdf::Rasterize(p.file, kDpi, 0, 0, 5 * kDpi, 2 * kDpi);
    ASSERT_GT(r.width, 0);
    int onPage = 0, onScreen = 0;
    for (int y = 0; y < r.height; ++y) {
        for (int x = 0; x < r.width; ++x) {
            onPage += ShadeOfGrey(r.At(x, y)) == Shade::Red;
            onScreen += ShadeOf(p.image->GetPixel(x, y)) == Shade::Red;
        }
    }
    EXPECT_GT(onScreen, kDpi * kDpi / 8) << "the screen shows the red square";
    EXPECT_NEAR(onPage, onScreen, onScreen / 20) << "as much red on the page";
    ExpectEdgesWithinOnePixel(r, *p.image, 0, 0);
}

TEST(VectorSymbols, Pdf417IsOneUnsmoothedImageOfItsModules) {
    Pair p = MakePair("pdf417.pdf");
    anx417::Anx417 bc;
    bc.SetColumns(6);
    bc.SetErrorLevel(3);
    bc.SetData("SF7731902GB|Harlow Engineering Ltd|Goods In, Unit 9|GU2 7QT|3 of 3|12.4 kg");
    for (gdi::DeviceContext* dc : {p.document.get(), p.image.get()}) {
        // A rectangle that divides into no whole number of pixels per module.
        bc.DrawOn(*dc, kDpi / 2 + 3, kDpi / 2 + 1, 4 * kDpi + 7, 2 * kDpi - 5);
    }
    ASSERT_TRUE(p.document->EndDoc());

    const Uncompressed u = Uncompress(p.file);
    EXPECT_EQ(Count(u.file, "/Subtype /Image"), 1u);
    EXPECT_EQ(Count(u.file, "/Interpolate false"), 1u);
    EXPECT_EQ(Count(u.file, "/BitsPerComponent 1"), 1u) << "black and white, one bit a module";
    EXPECT_EQ(CountOperator(u.content, "Do"), 1u);
    EXPECT_EQ(CountOperator(u.content, "re") + CountOperator(u.content, "f"), 0u) << "no figures";

    const testpdf::Raster r = testpdf::Rasterize(p.file, kDpi, 0, 0, 5 * kDpi, 2 * kDpi + 60);
    ExpectEdgesWithinOnePixel(r, *p.image, 0, 0);
}

TEST(VectorSymbols, ScreenKeepsWholePixelModules) {
    // On an image the modules keep their whole-pixel edges: every module of
    // a 3 x 2 grid stretched over 30 x 20 pixels is a 10 x 10 block.
    auto dc = gdi::DeviceContext::CreateForImage(40, 30, 96, 96);
    const unsigned char cells[] = {1, 0, 1, 0, 1, 0};
    ASSERT_TRUE(gdi::StretchCells(*dc, cells, 3, 2, 5, 5, 35, 25));
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 35 && y >= 5 && y < 25;
            const bool dark = inside && cells[(y - 5) / 10 * 3 + (x - 5) / 10] != 0;
            ASSERT_EQ(dc->GetPixel(x, y), dark ? 0u : 0xffffffu) << x << "," << y;
        }
    }
    EXPECT_FALSE(gdi::StretchCells(*dc, cells, 0, 2, 5, 5, 35, 25)) << "a grid without cells";
}

TEST(VectorSymbols, AnInvertedRectangleDrawsNothing) {
    Pair p = MakePair("inverted.pdf");
    const unsigned char cells[] = {1, 0, 0, 1, 1, 0};
    for (gdi::DeviceContext* dc : {p.document.get(), p.image.get()}) {
        // Right of left, bottom above top, and both.
        EXPECT_TRUE(gdi::StretchCells(*dc, cells, 3, 2, 350, 50, 50, 250));
        EXPECT_TRUE(gdi::StretchCells(*dc, cells, 3, 2, 50, 250, 350, 50));
        EXPECT_TRUE(gdi::StretchCells(*dc, cells, 3, 2, 350, 250, 50, 50));
    }
    ASSERT_TRUE(p.document->EndDoc());
    for (int y = 0; y < 3 * kDpi; ++y) {
        for (int x = 0; x < 5 * kDpi; ++x) ASSERT_EQ(p.image->GetPixel(x, y), 0xffffffu) << x << "," << y;
    }
    const Uncompressed u = Uncompress(p.file);
    EXPECT_EQ(Count(u.file, "/Subtype /Image"), 0u);
    EXPECT_EQ(CountOperator(u.content, "Do") + CountOperator(u.content, "f"), 0u) << "nothing on the page";
}

}  // namespace
}  // namespace tessera
