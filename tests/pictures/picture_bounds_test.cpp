// The work one picture may cost: JPEG scans and segments are counted, GIF
// frames after the first never reach the decoding library, and the pictures
// of one PDF page are bounded together.

#include <gtest/gtest.h>

#include <cairo-pdf.h>

#include <filesystem>
#include <fstream>

#include "platform/automation/automation_error.h"
#include "platform/forms/message_box.h"
#include "platform/pictures/picture.h"
#include "platform/pictures/picture_bounds.h"
#include "platform/settings/settings.h"
#include "tests/pictures/picture_files.h"
#include "tests/pictures/picture_fixture.h"

namespace tessera {
namespace {

using testpictures::Kind;

std::string DecodeError(const std::string& bytes) {
    try {
        pictures::Decoder decoder("hostile");
        // Small pieces, as a download brings them.
        for (size_t at = 0; at < bytes.size(); at += 1000) {
            decoder.Write(bytes.data() + at, std::min<size_t>(1000, bytes.size() - at));
        }
        decoder.Finish();
    } catch (const automation::AutomationError& e) {
        return std::to_string(e.Number()) + " " + e.Description();
    }
    return "";
}

// The picture with extra copies of its scan before the end: a JPEG of
// thousands of scans keeps the library redrawing it for minutes.
std::string JpegOfScans(int extraScans) {
    const std::string jpeg = testpictures::RedBlue(Kind::Jpeg, 16, 16);
    const size_t scan = jpeg.find("\xff\xda");
    const size_t end = jpeg.rfind("\xff\xd9");
    const std::string oneScan = jpeg.substr(scan, end - scan);
    std::string out = jpeg.substr(0, end);
    for (int i = 0; i < extraScans; ++i) out += oneScan;
    return out + "\xff\xd9";
}

// The one-frame GIF followed by more frames (the first frame's block again,
// or a broken one) and the trailer.
std::string GifOfFrames(int frames, bool brokenSecond) {
    const std::string gif = testpictures::RedBlue(Kind::Gif, 8, 4);
    const size_t frame = 6 + 7 + 3 * 256;  // header, screen descriptor, colour table
    const std::string block = gif.substr(frame, gif.size() - 1 - frame);
    std::string out = gif.substr(0, gif.size() - 1);
    for (int i = 1; i < frames; ++i) {
        if (brokenSecond && i == 1) {
            // A code size no decoder accepts, then garbage.
            out += block.substr(0, 10) + std::string("\x20\x05garbage\x00", 10);
        } else {
            out += block;
        }
    }
    return out + ";";
}

TEST(PictureBounds, JpegScansAreCounted) {
    EXPECT_EQ(DecodeError(JpegOfScans(pictures::kMostJpegScans + 5)),
              "481 Invalid picture: hostile holds more than " + std::to_string(pictures::kMostJpegScans) + " scans");
    // A photograph's few scans pass.
    EXPECT_EQ(DecodeError(JpegOfScans(0)), "");
}

// The picture with empty comment segments: before its first scan, or after
// its last one. The library's work grows faster than their count (100,000
// take it tens of seconds), so they are counted before it sees them.
std::string JpegOfComments(int comments, bool afterTheScan) {
    const std::string jpeg = testpictures::RedBlue(Kind::Jpeg, 16, 16);
    const size_t at = afterTheScan ? jpeg.rfind("\xff\xd9") : 2;  // before the end, or after the start
    std::string out = jpeg.substr(0, at);
    for (int i = 0; i < comments; ++i) out += std::string("\xff\xfe\x00\x02", 4);
    return out + jpeg.substr(at);
}

TEST(PictureBounds, JpegSegmentsAreCounted) {
    const std::string refused =
        "481 Invalid picture: hostile holds more than " + std::to_string(pictures::kMostJpegSegments) + " JPEG segments";
    struct Case {
        int comments;
        bool afterTheScan;
        bool passes;
    };
    const Case cases[] = {{pictures::kMostJpegSegments + 1, false, false},
                          {300000, false, false},
                          {pictures::kMostJpegSegments + 1, true, false},
                          // The picture's own dozen segments and a few hundred more pass.
                          {pictures::kMostJpegSegments / 2, false, true},
                          {pictures::kMostJpegSegments / 2, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.comments) + (c.afterTheScan ? " after the scan" : " before the scan"));
        EXPECT_EQ(DecodeError(JpegOfComments(c.comments, c.afterTheScan)), c.passes ? "" : refused);
    }
    // Junk between segments, which the library skips, hides none of them.
    std::string junk = testpictures::RedBlue(Kind::Jpeg, 16, 16);
    std::string comments;
    for (int i = 0; i <= pictures::kMostJpegSegments; ++i) comments += std::string("\xff\xfe\x00\x02junk\xff\xff\x00", 11);
    junk.insert(2, comments);
    EXPECT_EQ(DecodeError(junk), refused);
}

TEST(PictureBounds, OnlyTheFirstGifFrameIsDecoded) {
    // The second frame would make the library fail: it never sees it.
    EXPECT_EQ(DecodeError(GifOfFrames(2, true)), "");
    // Thousands of frames cost what one does.
    pictures::Decoder decoder("frames.gif");
    const std::string many = GifOfFrames(20000, false);
    decoder.Write(many.data(), many.size());
    auto picture = decoder.Finish();
    EXPECT_EQ(picture->Width(), 8);
    EXPECT_EQ(picture->Height(), 4);
    // Whatever follows the first frame is not looked at, however long.
    EXPECT_EQ(DecodeError(GifOfFrames(1, false) + std::string(100000, 'x')), "");
}

// 43 bytes whose BMP header claims a 720 MB info header: found by the
// picture fuzz target, where the library took the buffer and ran 29 s.
TEST(PictureBounds, BmpHeaderSizesAreCheckedBeforeTheLibrarySizesBuffers) {
    const std::string hostile("BMF\0\0\0\0\0\0\0" "6\0\x0b\0\0\x13\x0b+\0\0\0\0\0\0\0\0\0\0\0\xff\xff\0\0\0\0\0\0\xff\xff\x06\0\0\0", 43);
    EXPECT_NE(DecodeError(hostile).find("BMP header of"), std::string::npos) << DecodeError(hostile);
    std::string farPixels = testpictures::RedBlue(Kind::Bmp);
    farPixels[12] = '\x10';  // pixels at 1 MB
    EXPECT_NE(DecodeError(farPixels).find("far past its headers"), std::string::npos) << DecodeError(farPixels);
    EXPECT_EQ(DecodeError(testpictures::RedBlue(Kind::Bmp)), "");
}

// A PDF page holds its pictures until it ends: their pixels are bounded
// together, however many there are.
TEST(PictureBounds, OnePdfPageHoldsBoundedPictures) {
    settings::Mutable().maxPicturePixels = 1000;
    auto decode = [] {
        pictures::Decoder decoder("p.png");
        const std::string png = testpictures::RedBlue(Kind::Png, 40, 20);  // 800 pixels
        decoder.Write(png.data(), png.size());
        return decoder.Finish();
    };
    auto first = decode();
    auto second = decode();
    cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
        [](void*, const unsigned char*, unsigned int) { return CAIRO_STATUS_SUCCESS; }, nullptr, 612, 792);
    cairo_t* cr = cairo_create(pdf);
    pictures::PaintStretched(cr, *first, 0, 0, 40, 20);
    pictures::PaintStretched(cr, *first, 50, 0, 40, 20);  // the same picture again costs nothing
    int number = 0;
    try {
        pictures::PaintStretched(cr, *second, 0, 50, 40, 20);
    } catch (const automation::AutomationError& e) {
        number = e.Number();
        EXPECT_NE(e.Description().find("one page"), std::string::npos) << e.Description();
    }
    EXPECT_EQ(number, 481);
    cairo_show_page(cr);
    pictures::PageEnded(pdf);
    EXPECT_NO_THROW(pictures::PaintStretched(cr, *second, 0, 50, 40, 20));
    cairo_destroy(cr);
    cairo_surface_destroy(pdf);
    settings::Reload();
}

// The same bound through a PDF run: every distinct picture of a page counts,
// whether the report's folder or a server holds it, in any order.
TEST_F(PictureTest, APdfPageBoundsItsPicturesWhateverTheirSource) {
    namespace fs = std::filesystem;
    settings::Mutable().maxPicturePixels = 1000;
    const fs::path folder = m_output.Path() / "report";
    fs::create_directories(folder);
    const std::string picture = testpictures::RedBlue(Kind::Png, 40, 20);  // 800 pixels each
    for (const char* name : {"a.png", "b.png", "c.png"}) std::ofstream(folder / name, std::ios::binary) << picture;
    const std::string web = Picture("/web.png", picture);
    const std::string other = Picture("/other.png", picture);

    struct Case {
        std::vector<std::string> placed;  // pictures, or PageBreak
        bool refused;
    };
    const Case cases[] = {
        {{web, "a.png"}, true},
        {{"a.png", web}, true},
        {{"a.png", "b.png"}, true},
        {{"a.png", "b.png", "c.png"}, true},
        {{web, other}, true},
        // One picture placed again costs nothing more, a new page starts afresh.
        {{"a.png", "a.png"}, false},
        {{web, web}, false},
        {{"a.png", "PageBreak", web, "PageBreak", "b.png"}, false},
    };
    Control().SetIsFission(1);
    for (const Case& c : cases) {
        std::string text;
        std::string trace;
        for (const std::string& placed : c.placed) {
            text += placed == "PageBreak" ? "PageBreak\r\n" : "Image^" + placed + "^1^1^2^1\r\n";
            trace += placed + " ";
        }
        SCOPED_TRACE(trace);
        Control().LoadReportText(text, folder);
        std::vector<std::string> shown;
        {
            forms::ScopedMessageBoxHandler boxes([&](const std::string& box, const std::string&) { shown.push_back(box); });
            Control().MakePDF();
        }
        if (c.refused) {
            EXPECT_EQ(shown.size(), 1u);
            if (!shown.empty()) {
                EXPECT_NE(shown[0].find("481 Invalid picture: the pictures of one page would hold more than 1000 pixels"),
                          std::string::npos)
                    << shown[0];
            }
        } else {
            EXPECT_TRUE(shown.empty()) << shown.front();
        }
    }
}

}  // namespace
}  // namespace tessera
