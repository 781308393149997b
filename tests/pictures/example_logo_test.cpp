// The bundled letterhead example shows its logo on screen and on paper,
// its pictures read from beside it as a local report's are.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/pdfwriter/poppler.h"
#include "tests/pictures/picture_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNavy = 0x1f3864;
constexpr uint32_t kOrange = 0xe8781c;

// Reads a file under the source tree as raw bytes; if it cannot be opened, nothing is copied and
// the result is empty text.
std::string ReadSource(const std::string& relative) {
    std::ifstream in(fs::path(TESSERA_SOURCE_DIR) / relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LetterheadExample : public PictureTest {
protected:
    void SetUp() override {
        // The examples folder is given as the report's folder, so the letterhead's relative
        // picture names resolve beside it, as for a report read from disk.
        Control().LoadReportText(ReadSource("examples/letterhead.txt"), fs::path(TESSERA_SOURCE_DIR) / "examples");
    }
};

// Points of the logo (placed at 0.75, 0.6 inch, 2.4 x 0.8 inch), in inches.
struct LogoPoint {
    double x, y;
    uint32_t rgb;
};
// At the screen's 96 pixels per inch the first point is pixel (91, 76), since 0.95 × 96 = 91.2 and
// 0.8 × 96 = 76.8 are truncated.
const LogoPoint kLogo[] = {{0.95, 0.8, kNavy}, {1.15, 0.636, kOrange}, {2.2, 0.9, kNavy}};

TEST_F(LetterheadExample, LogoOnScreen) {
    Control().DrawPage(1);
    for (const LogoPoint& p : kLogo) {
        EXPECT_TRUE(Near(Control().Screen().GetPixel(static_cast<int>(p.x * 96), static_cast<int>(p.y * 96)), p.rgb, 16))
            << p.x << ", " << p.y;
    }
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(FilesInTemp(), 0u) << "local pictures are read where they are, not copied";
}

TEST_F(LetterheadExample, LogoOnPaper) {
    const fs::path pdf = m_output.Path() / "paper.pdf";
    BeginPrinting(pdf);
    Control().DrawPage(1);
    EndPrinting();

    // The printed page is rasterised at 150 dots per inch, and the PPM that pdftoppm writes is
    // parsed from the command's output.
    const std::string ppm = testpdf::Run("pdftoppm -r 150 -singlefile " + testpdf::Quote(pdf) + " 2>/dev/null");
    std::istringstream in(ppm);
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    in >> magic >> width >> height >> maxValue;
    // Skips the one whitespace byte that ends the PPM header, so the pixel data starts at its
    // first red byte.
    in.get();
    const std::string pixels(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(magic, "P6");
    ASSERT_GE(pixels.size(), static_cast<size_t>(width) * height * 3);
    for (const LogoPoint& p : kLogo) {
        // Row-major RGB offset: for (0.95, 0.8) it is (120 × width + 142) × 3, since 0.8 × 150 =
        // 120 and 0.95 × 150 = 142.5 is truncated.
        const size_t at = (static_cast<size_t>(p.y * 150) * width + static_cast<size_t>(p.x * 150)) * 3;
        // Each byte passes through unsigned char first, so channel values above 127 do not
        // sign-extend into the higher bits.
        const uint32_t got = static_cast<uint32_t>(static_cast<unsigned char>(pixels[at])) << 16 |
                             static_cast<uint32_t>(static_cast<unsigned char>(pixels[at + 1])) << 8 |
                             static_cast<unsigned char>(pixels[at + 2]);
        EXPECT_TRUE(Near(gdi::Rgb(got >> 16, (got >> 8) & 0xff, got & 0xff), p.rgb, 16))
            << p.x << ", " << p.y << ": " << std::hex << got;
    }
}

}  // namespace
}  // namespace tessera
