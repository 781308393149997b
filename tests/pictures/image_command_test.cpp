// The Image command on the screen and in print runs: pixels of the stretched
// picture, the image cache (one download per URL per page and per print
// run, slot turnover, file names), and broken pictures ending the page.

#include <gtest/gtest.h>

#include <filesystem>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/gdi_objects.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/pictures/picture_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using testpictures::Kind;

constexpr uint32_t kWhite = 0xffffff;

// One picture format to draw, with the tolerance its pixels are compared at; the lossy JPEG needs
// the wider 40.
struct ScreenCase {
    Kind kind;
    const char* path;
    int tolerance;
};

TEST_F(PictureTest, ScreenShowsThePictureStretchedIntoItsRectangle) {
    const ScreenCase cases[] = {{Kind::Png, "/logo.png", 0},
                                {Kind::Jpeg, "/photo.jpg", 40},
                                {Kind::Gif, "/anim.gif", 0},
                                {Kind::Bmp, "/old.bmp", 0}};
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string url = Picture(c.path, testpictures::RedBlue(c.kind));
        // At 96 pixels per inch: x 96, y 96, 192 x 96 pixels from a 40 x 20 picture.
        LoadLines(Control(), {"Image^" + url + "^1^1^2^1"});
        Control().DrawPage(1);
        const forms::PictureBox& p = Control().Screen();
        // The rectangle covers pixels 96 to 287 across and 96 to 191 down; the red half ends near
        // 192, so 185 and 199 are taken a few pixels away from the seam between the halves.
        EXPECT_TRUE(Near(p.GetPixel(96, 96), testpictures::kRed, c.tolerance));
        EXPECT_TRUE(Near(p.GetPixel(185, 140), testpictures::kRed, c.tolerance));
        EXPECT_TRUE(Near(p.GetPixel(199, 140), testpictures::kBlue, c.tolerance));
        EXPECT_TRUE(Near(p.GetPixel(287, 191), testpictures::kBlue, c.tolerance));
        // One pixel beyond each edge must stay white, so the picture is neither larger than its
        // rectangle nor shifted.
        EXPECT_TRUE(Near(p.GetPixel(95, 140), kWhite));
        EXPECT_TRUE(Near(p.GetPixel(288, 140), kWhite));
        EXPECT_TRUE(Near(p.GetPixel(150, 95), kWhite));
        EXPECT_TRUE(Near(p.GetPixel(150, 192), kWhite));
        EXPECT_EQ(FilesInTemp(), 0u) << "the page's pictures are deleted after it";
    }
}

TEST_F(PictureTest, ScreenDownloadsOncePerPage) {
    const std::string url = Picture("/logo.png", testpictures::RedBlue(Kind::Png));
    // Both images on page 1 use one URL; at 1 by 0.5 inch, placed at x 1 and x 4, they cover
    // pixels 96–191 and 384–479 across and 96–143 down.
    LoadLines(Control(), {"Image^" + url + "^1^1^1^0.5", "Image^" + url + "^4^1^1^0.5", "PageBreak",
                          "Image^" + url + "^1^1^1^0.5", "Text^x^1^5"});
    // The cache's first slot, seen before each line is drawn.
    std::vector<std::string> slotOne;
    Control().Screen().SetRefreshHandler([&](const forms::PictureBox&) { slotOne.push_back(Access::ImageFile(Control(), 1)); });

    Control().DrawPage(1);
    EXPECT_EQ(RequestsFor("/logo.png"), 1u) << "one download for both lines";
    EXPECT_TRUE(Near(Control().Screen().GetPixel(100, 110), testpictures::kRed));
    EXPECT_TRUE(Near(Control().Screen().GetPixel(390, 110), testpictures::kRed)) << "the second copy";
    Control().DrawPage(2);
    EXPECT_EQ(RequestsFor("/logo.png"), 2u) << "every screen page downloads again";

    const std::string slot = SlotFile(1, "png").string();
    // Page 1 gives two entries and page 2 two more; the empty ones show slot 1 empty at the start
    // of each page, and the same file name before each second line shows the first image filled
    // slot 1.
    EXPECT_EQ(slotOne, (std::vector<std::string>{"", slot, "", slot})) << "slot 1 on each page";
    Control().Screen().SetRefreshHandler(nullptr);
    // Drawn again without the handler, the page ends with slot 1's URL cleared, so nothing stays
    // cached between screen pages.
    Control().DrawPage(2);
    EXPECT_EQ(Access::ImageURL(Control(), 1), "");
}

// A print run on a printer-like context at 600 pixels per inch.
class PrintRun : public PictureTest {
protected:
    // The run stays open across pages; the cached files outlive each page and are removed only
    // once End has run.
    void Begin() {
        m_pdf = m_output.Path() / "printer.pdf";
        BeginPrinting(m_pdf);
    }
    void End() { EndPrinting(); }
    fs::path m_pdf;
};

TEST_F(PrintRun, DownloadsEachUrlOncePerRun) {
    const std::string logo = Picture("/logo.png", testpictures::RedBlue(Kind::Png));
    const std::string photo = Picture("/photo.jpg", testpictures::RedBlue(Kind::Jpeg));
    std::vector<std::string> lines;
    // Three pages, each placing the logo twice and the photo once: nine placements but only two
    // distinct URLs.
    for (int page = 0; page < 3; ++page) {
        if (page > 0) lines.push_back("PageBreak");
        lines.push_back("Image^" + logo + "^1^1^1^0.5");
        lines.push_back("Image^" + photo + "^1^2^1^0.5");
        lines.push_back("Image^" + logo + "^3^1^1^0.5");
    }
    LoadLines(Control(), lines);
    Begin();
    for (int16_t page = 1; page <= 3; ++page) {
        Control().DrawPage(page);
        // Each page is ended on the printer context by hand, while the image cache carries over
        // from page to page.
        Access::PrinterDC(Control())->EndPage();
    }
    EXPECT_EQ(RequestsFor("/logo.png"), 1u);
    EXPECT_EQ(RequestsFor("/photo.jpg"), 1u);
    // The logo, drawn first, takes slot 1 and the photo slot 2, each file named with its URL's
    // extension.
    EXPECT_TRUE(fs::exists(SlotFile(1, "png")));
    EXPECT_TRUE(fs::exists(SlotFile(2, "jpg")));
    End();
    EXPECT_FALSE(fs::exists(SlotFile(1, "png"))) << "the end of the run deletes the pictures";
    EXPECT_FALSE(fs::exists(SlotFile(2, "jpg")));
    EXPECT_EQ(testpdf::PageCount(m_pdf), 3);
}

TEST_F(PrintRun, TheFiveHundredAndFirstUrlEmptiesTheCache) {
    // One 1 by 1 green PNG is served at every URL, so only the count of distinct URLs matters.
    const std::string bytes = testpictures::Encode(Kind::Png, 1, 1, [](int, int) { return testpictures::kGreen; });
    std::vector<std::string> lines;
    for (int i = 1; i <= 502; ++i) {
        // The 502nd line uses the second URL again: it was cleared, so it is fetched anew.
        const int n = i == 502 ? 2 : i;
        lines.push_back("Image^" + Picture("/p" + std::to_string(n) + ".png", bytes) + "^0^0^0.01^0.01");
    }
    LoadLines(Control(), lines);
    Begin();
    Control().DrawPage(1);
    // The first 500 lines fill slots with new URLs; p501 finds every slot taken, empties the cache
    // and takes slot 1, so p2, asked for again by the last line, is fetched a second time into
    // slot 2: 502 requests in all.
    EXPECT_EQ(m_server.RequestCount(), 502u);
    EXPECT_EQ(RequestsFor("/p2.png"), 2u);
    EXPECT_EQ(Access::ImageURL(Control(), 1), m_server.Url("/p501.png"));
    EXPECT_EQ(Access::ImageFile(Control(), 1), SlotFile(1, "png").string()) << "slot 1's own file name";
    EXPECT_EQ(Access::ImageURL(Control(), 2), m_server.Url("/p2.png"));
    // Every slot from 3 up is empty in both URL and file name, so the earlier entries were
    // dropped, not just overwritten.
    for (int k = 3; k <= TesseraCtrl::kImageCacheSize; ++k) {
        ASSERT_EQ(Access::ImageURL(Control(), k), "") << k;
        ASSERT_EQ(Access::ImageFile(Control(), k), "") << k;
    }
    EXPECT_EQ(FilesInTemp(), 2u) << "slot 1 and slot 2";
    End();
}

TEST_F(PrintRun, FileNamesTakeTheExtensionFromTheUrl) {
    struct Case {
        const char* path;
        const char* ext;
    };
    const Case cases[] = {
        {"/img/logo.png", "png"},
        {"/img/logo", ""},                          // no "." in the last field: a lone "."
        {"/img/logo.v2.jpeg", "v2"},                // between the first and second "."
        {"/img/", ""},                              // an empty last field
        {"/v1.5/logo", ""},                         // dots before the last "/" do not count
        {"/img/logo.PNG?size=2.5", "PNG?size=2"},   // the query is part of the URL's text
    };
    const std::string bytes = testpictures::RedBlue(Kind::Png);
    Begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The server is given the path without its query, while the Image line keeps the full URL,
        // so the extension rule also sees the query.
        const std::string path = std::string(c.path).substr(0, std::string(c.path).find('?'));
        m_server.Serve(path, bytes);
        LoadLines(Control(), {"Image^" + m_server.Url(c.path) + "^1^1^1^0.5"});
        Control().DrawPage(1);
        EXPECT_EQ(Access::ImageFile(Control(), 1), SlotFile(1, c.ext).string());
        EXPECT_TRUE(fs::exists(SlotFile(1, c.ext)));
        // Clearing the cache puts each case's picture back in slot 1 and removes the previous
        // case's file.
        Access::ClearImageCache(Control());
    }
    End();
}

TEST_F(PictureTest, MakingAPdfNeitherDownloadsNorTakesASlot) {
    // The recording writer replaces the control's PDF object and IsMakingPDF is set, so the Image
    // line becomes one recorded call instead of a drawing.
    auto writer = std::make_shared<RecordingWriter>();
    Access::Pdf(Control()) = writer;
    Access::IsMakingPDF(Control()) = 1;
    // This URL is never served; the test holds only if nothing is fetched.
    const std::string url = m_server.Url("/logo.png");
    LoadLines(Control(), {"Image^" + url + "^1.5^2^3.25^0.5"});
    Control().DrawPage(1);
    EXPECT_EQ(m_server.RequestCount(), 0u);
    EXPECT_EQ(Access::ImageURL(Control(), 1), "");
    ASSERT_EQ(writer->calls.size(), 1u);
    EXPECT_EQ(writer->calls[0].id, kvrpdf::KVRPDF::kPlaceImage);
    using automation::Variant;
    EXPECT_EQ(writer->calls[0].args,
              (std::vector<Variant>{Variant(url), Variant(1.5f), Variant(2.0f), Variant(3.25f), Variant(0.5f)}));
    EXPECT_TRUE(FindInk(Control().Screen()).Empty());
}

TEST_F(PictureTest, EmptyUrlDrawsNothingAndFetchesNothing) {
    // An Image with an empty URL field, then a 1 inch square at x 3 inches whose left edge is
    // pixel 288.
    LoadLines(Control(), {"Image^^1^1^2^1", "FillRect^3^3^1^1^0^0^0"});
    Control().DrawPage(1);
    EXPECT_EQ(m_server.RequestCount(), 0u);
    InkBox ink = FindInk(Control().Screen());
    EXPECT_GE(ink.left, 288) << "only the rectangle after it";
}

// One way a picture's answer can fail, with the error number and message text its page must end
// with.
struct BrokenCase {
    const char* name;
    int status;
    std::string body;
    int number;          // the error the page ends with
    std::string reason;  // what its text says after the URL
    bool cached;         // a body that came with success stays cached
    bool endless = false;  // body is only the start of an answer without end
};

// The pixel bound of the endless row: its bytes stop at four per pixel plus 4 MiB.
constexpr int64_t kEndlessRowPixels = 1000;

// The missing picture comes with 404, ends with 53 and is not cached; every other row comes with
// 200 and ends with 481, all but the endless one leaving its body in slot 1.
std::vector<BrokenCase> BrokenPictures() {
    // A 200 by 100 JPEG, of which the cut row keeps the first two thirds.
    const std::string jpeg = testpictures::RedBlue(Kind::Jpeg, 200, 100);
    return {{"missing.png", 404, "<html>Not Found</html>", 53, " answered HTTP 404 Not Found", false},
            {"cut.jpg", 200, jpeg.substr(0, jpeg.size() * 2 / 3), 481, " is cut short", true},
            {"text.gif", 200, "GIF? no", 481, " is not a BMP, GIF, JPEG or PNG picture", true},
            // Long enough to be judged while it arrives: the file still keeps it.
            {"fake.png", 200, "<html><body>Not a picture</body></html>", 481, " is not a BMP, GIF, JPEG or PNG picture",
             true},
            {"empty.png", 200, "", 481, " is empty", true},
            // A picture's header, then a private chunk of zero bytes without end.
            {"endless.png", 200, testpictures::RedBlue(Kind::Png).substr(0, 33) + std::string("\x7f\xff\xff\xffprVt"), 481,
             " holds more bytes than a picture of at most " + std::to_string(kEndlessRowPixels) +
                 " pixels can (TESSERA_MAX_PICTURE_PIXELS)",
             false, true}};
}

// Serves the row's answer at its path and returns its URL. The endless row,
// the last, runs under its own pixel bound; a download bound far above the
// picture's keeps a run that misses the latter from filling the disk.
std::string ServeBroken(testsupport::HttpServer& server, const BrokenCase& c) {
    const std::string path = std::string("/") + c.name;
    // 64 << 20 is 67,108,864 bytes, the download bound set for every row.
    settings::Mutable().maxDownloadBytes = int64_t{64} << 20;
    if (c.endless) {
        // The lowered pixel bound stays set after this call; since the endless row is last in the
        // list, it takes effect only after every other row has run.
        settings::Mutable().maxPicturePixels = kEndlessRowPixels;
        server.ServeEndless(path, c.body);
    } else {
        server.Serve(path, c.body, c.status);
    }
    return server.Url(path);
}

TEST_F(PictureTest, BrokenPictureEndsTheScreenPageWithItsUrlNamed) {
    for (const BrokenCase& c : BrokenPictures()) {
        SCOPED_TRACE(c.name);
        // Live GDI objects are counted before the control exists and compared after it is
        // destroyed, so a failed page must leak none.
        const size_t objects = gdi::LiveObjectCount();
        {
            const std::string url = ServeBroken(m_server, c);
            // Each row gets a control of its own, destroyed at the block's end, so the files its
            // destructor removes can be checked.
            TesseraCtrl control;
            // A red square at x 1 inch (pixels 96–191), the broken picture at x 3, and a blue
            // square at x 5 (pixels 480–575) that must not be drawn.
            LoadLines(control, {"FillRect^1^1^1^1^255^0^0", "Image^" + url + "^3^1^1^1", "FillRect^5^1^1^1^0^0^255"});
            auto [number, text] = FailureOf([&] { control.DrawPage(1); });
            EXPECT_EQ(number, c.number);
            EXPECT_NE(text.find(url + c.reason), std::string::npos) << text;
            EXPECT_EQ(text.find("KVR"), std::string::npos) << "the cache file is no name the user knows: " << text;
            EXPECT_TRUE(Near(control.Screen().GetPixel(140, 140), 0xff0000)) << "the line before is drawn";
            EXPECT_TRUE(Near(control.Screen().GetPixel(520, 140), kWhite)) << "the line after is not";
            // Slot 1 keeps the URL only for rows marked cached, and then its one temp file remains
            // until the control is destroyed.
            EXPECT_EQ(Access::ImageURL(control, 1), c.cached ? url : "");
            EXPECT_EQ(FilesInTemp(), c.cached ? 1u : 0u);
        }
        EXPECT_EQ(FilesInTemp(), 0u) << "the control deletes what its last page left";
        EXPECT_EQ(gdi::LiveObjectCount(), objects);
    }
}

TEST_F(PrintRun, BrokenPictureEndsThePrintedPageWithItsUrlNamed) {
    // All rows share one print run, begun before the loop and ended after it.
    Begin();
    for (const BrokenCase& c : BrokenPictures()) {
        SCOPED_TRACE(c.name);
        const std::string url = ServeBroken(m_server, c);
        LoadLines(Control(), {"Image^" + url + "^3^1^1^1", "Image^" + url + "^3^3^1^1"});
        auto [number, text] = FailureOf([&] { Control().DrawPage(1); });
        EXPECT_EQ(number, c.number);
        EXPECT_NE(text.find(url + c.reason), std::string::npos) << text;
        // Emptying the cache keeps one row's cached broken body out of the next row's slots.
        Access::ClearImageCache(Control());
    }
    End();
}

TEST_F(PictureTest, BrokenPictureInAPdfRunIsNamedTheSameWay) {
    // With fission set, MakePDF reports the failure in a message box, and the scoped handler
    // collects each box's text.
    Control().SetIsFission(1);
    for (const BrokenCase& c : BrokenPictures()) {
        SCOPED_TRACE(c.name);
        const std::string url = ServeBroken(m_server, c);
        std::vector<std::string> shown;
        forms::ScopedMessageBoxHandler boxes([&](const std::string& text, const std::string&) { shown.push_back(text); });
        LoadLines(Control(), {"Image^" + url + "^3^1^1^1"});
        Control().MakePDF();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(url + c.reason), std::string::npos) << shown[0];
    }
}

TEST_F(PictureTest, APictureWhoseServerDoesNotAnswerSaysSo) {
    // A port with nothing listening, so the connection itself fails rather than the answer.
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::ClosedPort()) + "/x.png";
    LoadLines(Control(), {"Image^" + url + "^1^1^1^1"});
    auto [number, text] = FailureOf([&] { Control().DrawPage(1); });
    EXPECT_EQ(number, 53);
    EXPECT_NE(text.find(url + " could not be downloaded"), std::string::npos) << text;
    // A failed download leaves neither a cache entry nor a file.
    EXPECT_EQ(Access::ImageURL(Control(), 1), "");
    EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(PictureTest, MissingFieldsFailAfterTheDownload) {
    const std::string url = Picture("/logo.png", testpictures::RedBlue(Kind::Png));
    struct Case {
        std::string line;
        int number;
    };
    // Only the number is checked: 9 for a missing height field, 13 for a word where a number goes,
    // 6 for a height of 1e30.
    const Case cases[] = {{"Image^" + url + "^1^1^2", 9},
                          {"Image^" + url + "^1^one^2^1", 13},
                          {"Image^" + url + "^1^1^2^1e30", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        LoadLines(Control(), {c.line});
        EXPECT_EQ(FailureOf([&] { Control().DrawPage(1); }).first, c.number);
        EXPECT_TRUE(FindInk(Control().Screen()).Empty());
        // The cache is cleared so each case downloads again; three requests show the fields fail
        // only after the picture has arrived.
        Access::ClearImageCache(Control());
    }
    EXPECT_EQ(RequestsFor("/logo.png"), 3u);
}

TEST_F(PictureTest, WithoutATemporaryFolderNothingIsDownloaded) {
    const std::string url = Picture("/logo.png", testpictures::RedBlue(Kind::Png));
    LoadLines(Control(), {"Image^" + url + "^1^1^2^1"});
    // A folder others may write to is refused as the pictures' home.
    const fs::path open = m_temp.Path() / "open";
    fs::create_directory(open);
    // perms::all makes the folder writable by everyone, which the control refuses as the temp
    // folder.
    fs::permissions(open, fs::perms::all);
    settings::Mutable().tempFolder = open;
    EXPECT_EQ(FailureOf([&] { Control().DrawPage(1); }).first, 75);
    EXPECT_EQ(m_server.RequestCount(), 0u);
    // No file named only by its extension may land in the working folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / ".png")) << "no download into the working folder";
    // Restores the fixture's own temp folder setting.
    settings::Mutable().tempFolder = m_temp.Path();
}

}  // namespace
}  // namespace tessera
