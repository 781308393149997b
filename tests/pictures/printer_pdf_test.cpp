// Pictures on paper and in PDF files: the printer page gets the picture at
// the printer's resolution, the PDF writer fetches pictures itself, stores
// each URL once per document and keeps JPEG data as it came.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/imageprinter/printed_pictures.h"
#include "components/pdfwriter/kvrpdf.h"
#include "platform/pictures/picture.h"
#include "tests/pdfwriter/poppler.h"
#include "tests/pictures/picture_fixture.h"

namespace tessera {
namespace {

namespace fs = std::filesystem;
using automation::Variant;
using testpictures::Kind;

// A colour raster of part of a PDF's first page.
struct ColorRaster {
    // Raster size in pixels, and its body as packed RGB triples, three bytes per pixel, row after
    // row as a binary PPM carries them.
    int width = 0;
    int height = 0;
    std::string bytes;
    // Packs one pixel as 0xRRGGBB from offset (y * width + x) * 3; for width 620, pixel (10, 40)
    // starts at byte (40 * 620 + 10) * 3 = 74430. bytes.at throws std::out_of_range rather than
    // reading past the end.
    uint32_t At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(i))) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes.at(i + 1))) << 8 |
               static_cast<unsigned char>(bytes.at(i + 2));
    }
    // Compares red, green and blue separately, using shifts 16, 8 and 0. It fails as soon as one
    // channel differs by more than tolerance, so with tolerance 0 white needs all three channels
    // at exactly 255.
    bool Is(int x, int y, uint32_t rgb, int tolerance) const {
        const uint32_t v = At(x, y);
        for (int shift : {16, 8, 0}) {
            if (std::abs(static_cast<int>((v >> shift) & 0xff) - static_cast<int>((rgb >> shift) & 0xff)) > tolerance) {
                return false;
            }
        }
        return true;
    }
};

// Renders one page with pdftoppm at dpi and crops it to w x h pixels from (x, y), in pixels at
// that resolution. Text and vector smoothing are turned off so that edges stay sharp, and the PPM
// comes back as the command's output.
ColorRaster RasterizeColor(const fs::path& pdf, int page, int dpi, int x, int y, int w, int h) {
    const std::string ppm =
        testpdf::Run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " +
                     std::to_string(page) + " -x " + std::to_string(x) + " -y " + std::to_string(y) + " -W " +
                     std::to_string(w) + " -H " + std::to_string(h) + " -aa no -aaVector no -singlefile " +
                     testpdf::Quote(pdf) + " 2>/dev/null");
    ColorRaster r;
    std::istringstream in(ppm);
    std::string magic;
    int maxValue = 0;
    in >> magic >> r.width >> r.height >> maxValue;
    in.get();
    // Anything other than a binary PPM gives an empty raster of width 0, which the callers catch
    // by asserting the width. The maximum value is not checked: At reads one byte per channel.
    if (magic != "P6") return {};
    r.bytes.assign(std::istreambuf_iterator<char>(in), {});
    // A body shorter than width * height * 3 bytes also gives an empty raster, so At never reads
    // into a truncated body for coordinates inside the raster.
    if (r.bytes.size() < static_cast<size_t>(r.width) * r.height * 3) return {};
    return r;
}

// Returns the whole file byte for byte; binary mode keeps every byte unchanged.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Width and height of every image object in the PDF, as qpdf lists them.
std::vector<std::pair<int, int>> ImageSizes(const fs::path& pdf) {
    // In number, the +4 skips the key's two quotes, the colon and the space, and atoi reads the
    // digits that follow. A key found only at or beyond `to`, that is outside this dictionary,
    // gives -1.
    const std::string json = testpdf::Run("qpdf --json --json-key=qpdf " + testpdf::Quote(pdf) + " 2>/dev/null");
    std::vector<std::pair<int, int>> sizes;
    auto number = [&](size_t from, size_t to, const std::string& key) {
        const size_t at = json.find("\"" + key + "\": ", from);
        return at < to ? std::atoi(json.c_str() + at + key.size() + 4) : -1;
    };
    const std::string marker = "\"/Subtype\": \"/Image\"";
    for (size_t at = json.find(marker); at != std::string::npos; at = json.find(marker, at + 1)) {
        // The keys of one dictionary are sorted: /Height before /Subtype, /Width after it.
        const size_t open = json.rfind('{', at);
        const size_t close = json.find('}', at);
        sizes.emplace_back(number(open, close, "/Width"), number(open, close, "/Height"));
    }
    return sizes;
}

// Columns two pixels wide, alternately red and blue: at screen size they
// would melt into purple.
std::string Stripes(Kind kind, int width, int height) {
    // x / 2 pairs the columns, so x = 0 and 1 are red, 2 and 3 blue, 4 and 5 red again.
    return testpictures::Encode(kind, width, height,
                                [](int x, int) { return (x / 2) % 2 == 0 ? testpictures::kRed : testpictures::kBlue; });
}

TEST_F(PictureTest, PrinterPageGetsEveryPixelOfThePicture) {
    // 600 columns at 600 pixels per inch fill exactly one inch, the width the line below gives the
    // picture.
    const std::string url = Picture("/stripes.png", Stripes(Kind::Png, 600, 60));
    const fs::path pdf = m_output.Path() / "printer.pdf";
    BeginPrinting(pdf);
    // One inch wide at 600 pixels per inch: one picture pixel per printer pixel.
    LoadLines(Control(), {"Image^" + url + "^1^1^1^0.1"});
    Control().DrawPage(1);
    EndPrinting();

    // A single 600 x 60 image object means the picture reached the page without being scaled down.
    EXPECT_EQ(ImageSizes(pdf), (std::vector<std::pair<int, int>>{{600, 60}})) << "the page holds every pixel";
    // The picture starts one inch in, at page pixel (600, 600), so in this crop from (590, 590) it
    // starts at (10, 10). At 0.1 inch high it covers crop rows 10 to 69, which puts row 40 inside
    // it.
    ColorRaster r = RasterizeColor(pdf, 1, 600, 590, 590, 620, 80);
    ASSERT_EQ(r.width, 620);
    // The rasteriser's smoothing drifts in phase across the row; the first
    // stripes show the picture's own pixels, two printer pixels each.
    for (int x = 10; x < 50; ++x) {
        // Crop column x shows picture column x - 10; for example x = 12 gives (2 / 2) % 2 = 1,
        // which is blue. A tolerance of 60 absorbs the smoothing at stripe edges.
        const uint32_t want = ((x - 10) / 2) % 2 == 0 ? testpictures::kRed : testpictures::kBlue;
        EXPECT_TRUE(r.Is(x, 40, want, 60)) << x;
    }
    // Crop column 5 is page column 595, five printer pixels left of the picture, and must be pure
    // white.
    EXPECT_TRUE(r.Is(5, 40, 0xffffff, 0)) << "nothing left of the rectangle";
    EXPECT_TRUE(r.Is(300, 5, 0xffffff, 0)) << "nothing above it";
}

TEST_F(PictureTest, APictureOnEveryPrintedPageIsStoredOnceInTheJob) {
    const std::string url = Picture("/logo.png", Stripes(Kind::Png, 200, 40));
    const fs::path pdf = m_output.Path() / "pages.pdf";
    BeginPrinting(pdf);
    // The same picture line opens each of the three pages, with page breaks between them.
    const std::string line = "Image^" + url + "^1^1^1^0.2";
    LoadLines(Control(), {line, "PageBreak", line, "PageBreak", line});
    for (int page = 1; page <= 3; ++page) {
        Control().DrawPage(page);
        // Each drawn page is ended on the printer context before the next one is drawn, so the PDF
        // gets three pages.
        Access::PrinterDC(Control())->EndPage();
    }
    EndPrinting();

    // The three placements of the picture make only one request to the server.
    EXPECT_EQ(RequestsFor("/logo.png"), 1u);
    EXPECT_EQ(testpdf::PageCount(pdf), 3);
    EXPECT_EQ(ImageSizes(pdf), (std::vector<std::pair<int, int>>{{200, 40}})) << "one picture for three pages";
    for (int page = 1; page <= 3; ++page) {
        // At 100 dpi the picture, one inch from the top and left, one inch wide and 0.2 inch high,
        // fills this crop exactly: 100 x 20 pixels from (100, 100).
        ColorRaster r = RasterizeColor(pdf, page, 100, 100, 100, 100, 20);
        ASSERT_EQ(r.width, 100) << page;
        // Any colour but pure white at the centre counts as the picture being there.
        EXPECT_FALSE(r.Is(50, 10, 0xffffff, 0)) << "page " << page << " shows the picture";
    }
}

TEST(PrintedPictures, DecodesAFileOnceUntilItChangesOrIsForgotten) {
    files_test::Scratch folder;
    // The name has the form of a cache slot file, as SlotFile(1, "png") builds it.
    const fs::path file = folder.Path() / "KVR0001.TMP.png";
    std::ofstream(file, std::ios::binary) << Stripes(Kind::Png, 20, 10);
    imageprinter::PrintedPictures pictures;
    // Equal results from Get mean the same decoded picture was handed back.
    const auto first = pictures.Get(file.string());
    EXPECT_EQ(pictures.Get(file.string()), first) << "decoded once";
    EXPECT_EQ(pictures.Size(), 1u);

    // Another picture under the same name (the cache was cleared and the
    // slot reused): decoded afresh.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << Stripes(Kind::Png, 30, 10);
    // Rewritten contents under the same name give a new decoded picture, 30 pixels wide, and it
    // replaces the entry, so the count stays at 1.
    const auto second = pictures.Get(file.string());
    EXPECT_NE(second, first);
    EXPECT_EQ(second->Width(), 30);
    EXPECT_EQ(pictures.Size(), 1u);

    pictures.Clear();
    EXPECT_EQ(pictures.Size(), 0u);
    // After Clear, the same name is decoded again into a different object.
    EXPECT_NE(pictures.Get(file.string()), second);

    // A missing file fails every time and is not kept.
    EXPECT_THROW(pictures.Get((folder.Path() / "missing.png").string()), automation::AutomationError);
    // The one entry counted here is the picture decoded again by the Get after Clear; the failed
    // name adds nothing.
    EXPECT_EQ(pictures.Size(), 1u);
}

TEST_F(PictureTest, PdfModeThroughTheRealWriterShowsThePicture) {
    for (Kind kind : {Kind::Png, Kind::Jpeg}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const std::string url = Picture(kind == Kind::Png ? "/logo.png" : "/logo.jpg", testpictures::RedBlue(kind));
        const fs::path pdf = m_output.Path() / "made.pdf";
        TesseraCtrl control;
        // In PDF mode the control draws through its PDF writer, which the test drives by command
        // number: open, draw, close.
        Access::IsMakingPDF(control) = 1;
        automation::Dispatch& writer = *Access::Pdf(control);
        std::vector<Variant> open{Variant(pdf.string())};
        writer.Invoke(kvrpdf::KVRPDF::kOpenDocument, open);
        LoadLines(control, {"Image^" + url + "^1^1^2^1"});
        control.DrawPage(1);
        writer.Invoke(kvrpdf::KVRPDF::kCloseDocument, {});
        // The picture goes to the writer, so no cache slot is filled for image 1.
        EXPECT_EQ(Access::ImageURL(control, 1), "") << "no cache slot while making a PDF";

        // At 72 pixels per inch: (72, 72) to (216, 144).
        ColorRaster r = RasterizeColor(pdf, 1, 72, 0, 0, 300, 200);
        ASSERT_EQ(r.width, 300);
        // 80 lies just inside the left edge, and 138 lies just left of the picture's middle at
        // 144, so both are red. 150 and 212 are right of the middle, so they are blue.
        EXPECT_TRUE(r.Is(80, 108, testpictures::kRed, 40));
        EXPECT_TRUE(r.Is(138, 108, testpictures::kRed, 40));
        EXPECT_TRUE(r.Is(150, 108, testpictures::kBlue, 40));
        EXPECT_TRUE(r.Is(212, 140, testpictures::kBlue, 40));
        // These four points lie four pixels outside the left, right, top and bottom edges, and
        // must be exactly white.
        EXPECT_TRUE(r.Is(68, 108, 0xffffff, 0));
        EXPECT_TRUE(r.Is(220, 108, 0xffffff, 0));
        EXPECT_TRUE(r.Is(150, 68, 0xffffff, 0));
        EXPECT_TRUE(r.Is(150, 148, 0xffffff, 0));
    }
}

TEST_F(PictureTest, PictureOnFiftyPagesIsStoredOnce) {
    const std::string jpeg = testpictures::RedBlue(Kind::Jpeg, 400, 200);
    const std::string url = Picture("/photo.jpg", jpeg);
    const std::string other = Picture("/logo.png", testpictures::RedBlue(Kind::Png));
    std::vector<std::string> lines;
    for (int page = 1; page <= 50; ++page) {
        if (page > 1) lines.push_back("PageBreak");
        // Each page places the photo twice, at two sizes, and the PNG once: 150 placements over 50
        // pages.
        lines.push_back("Image^" + url + "^1^1^2^1");
        lines.push_back("Image^" + url + "^1^3^4^2");
        lines.push_back("Image^" + other + "^5^5^1^0.5");
    }
    const fs::path pdf = m_output.Path() / "fifty.pdf";
    TesseraCtrl control;
    LoadLines(control, lines);
    Access::IsMakingPDF(control) = 1;
    automation::Dispatch& writer = *Access::Pdf(control);
    std::vector<Variant> open{Variant(pdf.string())};
    writer.Invoke(kvrpdf::KVRPDF::kOpenDocument, open);
    for (int16_t page = 1; page <= 50; ++page) {
        // Opening the document gives page 1; every later page needs kNewPage before it is drawn.
        if (page > 1) writer.Invoke(kvrpdf::KVRPDF::kNewPage, {});
        control.DrawPage(page);
    }
    writer.Invoke(kvrpdf::KVRPDF::kCloseDocument, {});

    EXPECT_EQ(testpdf::PageCount(pdf), 50);
    EXPECT_EQ(RequestsFor("/photo.jpg"), 1u) << "the writer fetches each URL once per document";
    EXPECT_EQ(RequestsFor("/logo.png"), 1u);
    // One image object per URL, in the order they first appear: the 400 x 200 photo, then the PNG
    // at its default size of 40 x 20.
    EXPECT_EQ(ImageSizes(pdf), (std::vector<std::pair<int, int>>{{400, 200}, {40, 20}}))
        << "one image object per picture, however often placed";
    const std::string bytes = ReadAll(pdf);
    // The JPEG's exact bytes appear in the file, and /DCTDecode is the PDF filter for JPEG data,
    // so the JPEG was stored without being decoded and encoded again.
    EXPECT_NE(bytes.find(jpeg), std::string::npos) << "the JPEG is in the file as it came";
    EXPECT_NE(bytes.find("/DCTDecode"), std::string::npos);
    EXPECT_LT(bytes.size(), 60u * 1024) << "small: the picture is not repeated";
}

TEST_F(PictureTest, PlaceImageSendsTheWriterUserAgent) {
    const std::string url = Picture("/logo.png", testpictures::RedBlue(Kind::Png));
    // Unset, then from the environment.
    for (const char* agent : {"", "Tessera-Test/2"}) {
        SCOPED_TRACE(agent);
        // The variable is only set for a non-empty agent. Settings are reloaded so that they see
        // the variable, and tempFolder is set again afterwards so that the writer's files stay in
        // the test's folder.
        if (*agent != '\0') ::setenv("TESSERA_PDF_USER_AGENT", agent, 1);
        settings::Reload();
        settings::Mutable().tempFolder = m_temp.Path();
        auto writer = kvrpdf::CreateWriter();
        std::vector<Variant> open{Variant((m_output.Path() / "agent.pdf").string())};
        writer->Invoke(kvrpdf::KVRPDF::kOpenDocument, open);
        // The URL is followed by four numbers, all 1.0 here.
        std::vector<Variant> place{Variant(url), Variant(1.0f), Variant(1.0f), Variant(1.0f), Variant(1.0f)};
        writer->Invoke(kvrpdf::KVRPDF::kPlaceImage, place);
        writer->Invoke(kvrpdf::KVRPDF::kCloseDocument, {});
        ASSERT_TRUE(m_server.LastRequest().has_value());
        // With no agent in the environment, the request carries the writer's built-in default
        // name.
        EXPECT_EQ(m_server.LastRequest()->userAgent, *agent != '\0' ? agent : "CorvaneOnline");
    }
    ::unsetenv("TESSERA_PDF_USER_AGENT");
}

TEST_F(PictureTest, PlaceImageFailsClearlyForPicturesItCannotUse) {
    const std::string jpeg = testpictures::RedBlue(Kind::Jpeg, 200, 100);
    // The 404 comes with an HTML body, so it is the status code, not the content, that must make
    // this fail.
    m_server.Serve("/gone.png", "<html>Not Found</html>", 404);
    // Half of a valid JPEG: its header is readable, but its data stops early.
    m_server.Serve("/cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    m_server.Serve("/page.html", "<html>a web page</html>");
    struct Case {
        std::string url;
        int number;
        const char* says;
    };
    // Each case gives the expected error number and a phrase the message must contain. A number of
    // 0, as for the closed port, only requires that some error is raised.
    const Case cases[] = {
        {m_server.Url("/gone.png"), 53, "404"},
        {m_server.Url("/cut.jpg"), 481, "cut short"},
        {m_server.Url("/page.html"), 481, "not a BMP, GIF, JPEG or PNG"},
        {"file:///etc/hostname", 53, "not an http or https URL"},
        {"ftp://127.0.0.1/logo.png", 53, "not an http or https URL"},
        {"logo.png", 53, "not an http or https URL"},
        {"http://127.0.0.1:" + std::to_string(testsupport::HttpServer::ClosedPort()) + "/x.png", 0, "picture"},
    };
    auto writer = kvrpdf::CreateWriter();
    std::vector<Variant> open{Variant((m_output.Path() / "bad.pdf").string())};
    writer->Invoke(kvrpdf::KVRPDF::kOpenDocument, open);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::vector<Variant> place{Variant(c.url), Variant(1.0f), Variant(1.0f), Variant(1.0f), Variant(1.0f)};
        auto [number, text] = FailureOf([&] { writer->Invoke(kvrpdf::KVRPDF::kPlaceImage, place); });
        if (c.number != 0) {
            EXPECT_EQ(number, c.number);
        } else {
            EXPECT_NE(number, 0);
        }
        // Every message must name the URL it failed on, as well as the reason.
        EXPECT_NE(text.find(c.url), std::string::npos) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
    writer->Invoke(kvrpdf::KVRPDF::kCloseDocument, {});
    // Placing a picture after kCloseDocument fails with number 5, whatever the URL.
    std::vector<Variant> place{Variant(m_server.Url("/gone.png")), Variant(1.0f), Variant(1.0f), Variant(1.0f),
                               Variant(1.0f)};
    EXPECT_EQ(FailureOf([&] { writer->Invoke(kvrpdf::KVRPDF::kPlaceImage, place); }).first, 5)
        << "no document open";
}

}  // namespace
}  // namespace tessera
