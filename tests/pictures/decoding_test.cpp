// Picture decoding: the four formats, the limits checked before pixels are
// allocated, and clear errors for files that are not usable pictures.

#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "platform/automation/automation_error.h"
#include "platform/pictures/picture.h"
#include "platform/settings/settings.h"
#include "tests/files/scratch.h"
#include "tests/pictures/picture_files.h"

namespace {

namespace fs = std::filesystem;
using testpictures::Kind;

struct Rgb {
    int r, g, b;
};

// Flushes so pending drawing reaches memory, then steps down by the stride, since rows may be
// padded past width * 4 bytes. Each pixel is read as a native uint32 with red in bits 16 to 23,
// green in 8 to 15 and blue in 0 to 7, as Cairo's image formats lay them out.
Rgb PixelOf(const pictures::Picture& p, int x, int y) {
    cairo_surface_t* s = p.Surface();
    cairo_surface_flush(s);
    const auto* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
    return {static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff), static_cast<int>(v & 0xff)};
}

// want is 0xRRGGBB; each channel must be within tolerance.
bool Near(Rgb a, uint32_t want, int tolerance) {
    return std::abs(a.r - static_cast<int>(want >> 16)) <= tolerance &&
           std::abs(a.g - static_cast<int>((want >> 8) & 0xff)) <= tolerance &&
           std::abs(a.b - static_cast<int>(want & 0xff)) <= tolerance;
}

class PictureFiles : public ::testing::Test {
protected:
    // Writes bytes into the scratch folder under name and returns the full path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        std::filesystem::path file = m_scratch / name;
        files_test::Scratch::Write(file, bytes);
        return file;
    }
    // The error a load fails with: number and text.
    std::pair<int, std::string> LoadError(const std::filesystem::path& file) {
        try {
            pictures::Picture::Load(file);
        } catch (const automation::AutomationError& e) {
            return {e.Number(), e.Description()};
        }
        // {0, ""} means the load succeeded.
        return {0, ""};
    }
    // Reloading after each test undoes limits changed through Mutable or the environment, so they
    // do not leak into later tests.
    void TearDown() override { settings::Reload(); }

    files_test::Scratch m_scratch;
};

struct FormatCase {
    Kind kind;
    pictures::Format format;
    int tolerance;  // JPEG is lossy
};

TEST_F(PictureFiles, EveryFormatDecodesToItsPixels) {
    const FormatCase cases[] = {{Kind::Png, pictures::Format::Png, 0},
                                {Kind::Jpeg, pictures::Format::Jpeg, 24},
                                {Kind::Gif, pictures::Format::Gif, 0},
                                {Kind::Bmp, pictures::Format::Bmp, 0}};
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The name's extension says nothing: the bytes decide.
        auto picture = pictures::Picture::Load(Write("picture.TMP.", testpictures::RedBlue(c.kind)));
        // The format reported comes from the decoded bytes, not from the ".TMP." name.
        EXPECT_EQ(picture->GetFormat(), c.format);
        EXPECT_EQ(picture->Width(), 40);
        EXPECT_EQ(picture->Height(), 20);
        // The test pictures are 40 by 20 with the left half red and the right half blue; lossy
        // JPEG is allowed 24 per channel.
        EXPECT_TRUE(Near(PixelOf(*picture, 5, 10), testpictures::kRed, c.tolerance));
        EXPECT_TRUE(Near(PixelOf(*picture, 34, 10), testpictures::kBlue, c.tolerance));
    }
}

TEST_F(PictureFiles, GifFrameSmallerThanItsPictureIsWhole) {
    // The GIF's only frame covers just the right half of a 40 by 20 picture; the loaded picture
    // still has the full size.
    auto picture = pictures::Picture::Load(Write("frame.gif", testpictures::GifRightHalfFrame(40, 20)));
    EXPECT_EQ(picture->Width(), 40);
    EXPECT_EQ(picture->Height(), 20);
    EXPECT_TRUE(Near(PixelOf(*picture, 30, 10), testpictures::kBlue, 0));
}

TEST_F(PictureFiles, JpegKeepsItsOriginalBytesForPdfOutput) {
    const std::string jpeg = testpictures::RedBlue(Kind::Jpeg);
    auto picture = pictures::Picture::Load(Write("photo.jpg", jpeg));
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    // A JPEG picture's surface carries the file's exact bytes as JPEG mime data, so PDF output can
    // embed them as they are.
    cairo_surface_get_mime_data(picture->Surface(), CAIRO_MIME_TYPE_JPEG, &data, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), jpeg);

    auto png = pictures::Picture::Load(Write("logo.png", testpictures::RedBlue(Kind::Png)));
    cairo_surface_get_mime_data(png->Surface(), CAIRO_MIME_TYPE_JPEG, &data, &length);
    EXPECT_EQ(data, nullptr) << "only JPEG pictures carry JPEG data";
}

// Colours that change from pixel to pixel, so every part of the file holds rows.
std::string Noise(Kind kind) {
    const uint32_t colors[4] = {testpictures::kRed, testpictures::kBlue, testpictures::kGreen, 0xffffff};
    // The colour index is (x*7 + y*13 + x*y) % 4; for example, (1, 1) gives 21 % 4 = 1, blue.
    return testpictures::Encode(kind, 64, 64, [&](int x, int y) { return colors[(x * 7 + y * 13 + x * y) % 4]; });
}

std::string Half(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

TEST_F(PictureFiles, UnusableFilesFailWithTheFileNamed) {
    struct Case {
        const char* name;
        std::string bytes;
        int number;
        const char* says;
    };
    // Each unusable file must fail with 481, and the text must name the full path and the reason.
    const Case cases[] = {
        {"empty.png", "", 481, "is empty"},
        {"not-found.png", "<html><body>404 Not Found</body></html>", 481, "not a BMP, GIF, JPEG or PNG"},
        {"short.png", "\x89PN", 481, "not a BMP, GIF, JPEG or PNG"},
        {"cut.jpg", Half(Noise(Kind::Jpeg)), 481, "cut short"},
        {"cut.png", Half(Noise(Kind::Png)), 481, "cut short"},
        {"cut.gif", Half(Noise(Kind::Gif)), 481, "cut short"},
        {"cut.bmp", Half(Noise(Kind::Bmp)), 481, "cut short"},
        {"header-only.png", Noise(Kind::Png).substr(0, 33), 481, "cut short"},
        {"giant.gif", "GIF89a" + std::string(40, '\xff'), 481, "65535 x 65535"},
        // A format gdk-pixbuf could read, but that reports never need.
        {"icon.xpm", "/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n", 481, "not a BMP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [number, text] = LoadError(Write(c.name, c.bytes));
        EXPECT_EQ(number, c.number);
        EXPECT_NE(text.find((m_scratch / c.name).string()), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    // A missing file and an empty path both fail with 53 instead of 481.
    auto [number, text] = LoadError(m_scratch / "missing.png");
    EXPECT_EQ(number, 53);
    EXPECT_NE(text.find("missing.png"), std::string::npos);
    EXPECT_EQ(LoadError("").first, 53);
}

TEST_F(PictureFiles, SizeLimitsApplyBeforeThePixelsAreRead) {
    struct Case {
        uint32_t width, height;
        int64_t limit;
        const char* says;  // nullptr: the header passes and the missing data fails
    };
    // The limit is in pixels; 10001 by 10000 is 100,010,000, just over 100,000,000.
    const Case cases[] = {
        // 40,000 x 40,000 would be 6.4 GB of pixels: refused from the header alone.
        {40000, 40000, 100000000, "TESSERA_MAX_PICTURE_PIXELS"},
        {10001, 10000, 100000000, "TESSERA_MAX_PICTURE_PIXELS"},
        {40000, 2, 100000000, "on a side"},
        {2, 40000, 100000000, "on a side"},
        {30, 30, 899, "TESSERA_MAX_PICTURE_PIXELS"},
        {30, 30, 900, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Mutable changes the limit in place; TearDown's Reload restores it.
        settings::Mutable().maxPicturePixels = c.limit;
        auto [number, text] = LoadError(Write("claims.png", testpictures::PngClaiming(c.width, c.height)));
        EXPECT_EQ(number, 481);
        if (c.says != nullptr) {
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
        } else {
            EXPECT_EQ(text.find("TESSERA_MAX_PICTURE_PIXELS"), std::string::npos) << text;
        }
    }
    // The limit as the environment sets it.
    const fs::path gif = Write("forty-by-twenty.gif", testpictures::RedBlue(Kind::Gif));
    for (const char* limit : {"800", "799"}) {
        ::setenv("TESSERA_MAX_PICTURE_PIXELS", limit, 1);
        settings::Reload();
        // The GIF is 40 by 20, 800 pixels, so a limit of 800 loads it and 799 refuses it.
        EXPECT_EQ(LoadError(gif).first, std::string(limit) == "800" ? 0 : 481) << limit;
    }
    ::unsetenv("TESSERA_MAX_PICTURE_PIXELS");
}

TEST_F(PictureFiles, ByteStreamsAreBoundedByThePixelLimit) {
    settings::Mutable().maxPicturePixels = 1000;
    // A valid start followed by far more bytes than 1000 pixels could need.
    pictures::Decoder decoder("endless.jpg");
    // An 8 by 8 JPEG start is followed by 200 writes of 64 KiB of zeros, about 12.8 MiB. With a
    // 1000-pixel limit the decoder must throw 481 naming the file.
    const std::string start = testpictures::RedBlue(Kind::Jpeg, 8, 8);
    const std::string filler(64 * 1024, '\0');
    int number = 0;
    try {
        decoder.Write(start.data(), start.size());
        for (int i = 0; i < 200; ++i) decoder.Write(filler.data(), filler.size());
    } catch (const automation::AutomationError& e) {
        number = e.Number();
        EXPECT_NE(e.Description().find("endless.jpg"), std::string::npos);
    }
    EXPECT_EQ(number, 481);
}

struct PaintCase {
    double x, y, w, h;
    int redX, blueX;  // a column that must be red, one that must be blue; -1: none
    bool paints;
};

TEST_F(PictureFiles, PaintingStretchesMirrorsOrSkips) {
    auto picture = pictures::Picture::Load(Write("rb.png", testpictures::RedBlue(Kind::Png)));
    // The 40 by 20 picture is drawn onto a 100 by 40 target. Stretched to 10..90 it shows red at
    // 20 and blue at 80. Shrunk to 10..30 it has red at 12 and blue at 27. Mirrored with x 90 and
    // width -80, the halves swap, so 80 is red and 20 is blue.
    const PaintCase cases[] = {
        {10, 10, 80, 20, 20, 80, true},   // stretched to twice the width
        {10, 10, 20, 10, 12, 27, true},   // shrunk to half
        {90, 10, -80, 20, 80, 20, true},  // a negative width mirrors it
        {10, 10, 0, 20, -1, -1, false},   // nothing to cover
        {10, 10, 80, 0, -1, -1, false},
    };
    for (const PaintCase& c : cases) {
        SCOPED_TRACE(c.w);
        // The white background makes every unpainted pixel read 0xffffff.
        cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 40);
        cairo_t* cr = cairo_create(target);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        pictures::PaintStretched(cr, *picture, c.x, c.y, c.w, c.h);
        cairo_surface_flush(target);
        auto at = [&](int x, int y) {
            const auto* row = cairo_image_surface_get_data(target) + static_cast<size_t>(y) * cairo_image_surface_get_stride(target);
            // RGB24 leaves the top byte unused, so it is masked off before comparing.
            return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffff;
        };
        if (c.paints) {
            EXPECT_EQ(at(c.redX, 15), testpictures::kRed);
            EXPECT_EQ(at(c.blueX, 15), testpictures::kBlue);
            // Column 5 is left of x = 10 and row 5 is above y = 10, so both must stay white.
            EXPECT_EQ(at(5, 15), 0xffffffu) << "nothing left of the rectangle";
            EXPECT_EQ(at(50, 5), 0xffffffu) << "nothing above it";
        } else {
            for (int x = 0; x < 100; ++x) EXPECT_EQ(at(x, 15), 0xffffffu);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(target);
    }
}

}  // namespace
