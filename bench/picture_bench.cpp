// Pictures: decoding a photo-sized JPEG and PNG, painting a large picture
// shrunk onto the screen page, and a 50-page PDF that places one picture
// on every page (fetched once from a loopback server, stored once).

#include <benchmark/benchmark.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "components/pdfwriter/kvrpdf.h"
#include "platform/pictures/picture.h"
#include "tests/pictures/picture_files.h"
#include "tests/support/http_server.h"

namespace {

namespace fs = std::filesystem;
using testpictures::Kind;

// A photo-like picture: smooth gradients with some texture.
std::string Photo(Kind kind, int width, int height) {
    // Each channel is a byte and they are packed as 0xRRGGBB. Red rises across the width and green
    // down the height, scaled for a 1600 x 1200 picture, so an 800-wide picture only reaches red
    // 127 at x = 799. Blue repeats in steps of 8 from 0 to 248 every 32 pixels.
    return testpictures::Encode(kind, width, height, [](int x, int y) {
        const uint32_t r = static_cast<uint32_t>((x * 255) / 1600) & 0xff;
        const uint32_t g = static_cast<uint32_t>((y * 255) / 1200) & 0xff;
        const uint32_t b = static_cast<uint32_t>(((x ^ y) & 31) * 8) & 0xff;
        return r << 16 | g << 8 | b;
    });
}

fs::path Scratch(const std::string& name, const std::string& bytes) {
    // The process id in the name keeps parallel runs apart. The unnamed stream is closed at the
    // end of the statement, so the bytes are on disk before the path is returned.
    fs::path file = fs::temp_directory_path() / ("tessera-bench-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

void BM_Decode(benchmark::State& state, Kind kind, const char* name) {
    const std::string bytes = Photo(kind, 1600, 1200);
    const fs::path file = Scratch(name, bytes);
    for (auto _ : state) {
        // The file is loaded afresh on every iteration, so both reading and decoding are timed.
        auto picture = pictures::Picture::Load(file);
        benchmark::DoNotOptimize(picture->Surface());
    }
    // The rate is computed from the encoded file size, not the decoded pixels.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
    // 1600 x 1200 is 1.92 million pixels per load; kIsRate divides the total by the elapsed time.
    state.counters["megapixels/s"] =
        benchmark::Counter(1.92 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    fs::remove(file);
}
BENCHMARK_CAPTURE(BM_Decode, jpeg_1600x1200, Kind::Jpeg, "photo.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, png_1600x1200, Kind::Png, "photo.png")->Unit(benchmark::kMillisecond);

// A 1600 x 1200 photo shrunk into 2.4 x 1.8 inches of a 96 dpi letter page.
void BM_PaintShrunkOnScreen(benchmark::State& state) {
    // Decoding happens once, before the loop, so only painting is timed.
    const fs::path file = Scratch("paint.jpg", Photo(Kind::Jpeg, 1600, 1200));
    auto picture = pictures::Picture::Load(file);
    // 816 x 1056 pixels is 8.5 x 11 inches at 96 dpi.
    cairo_surface_t* page = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 816, 1056);
    cairo_t* cr = cairo_create(page);
    for (auto _ : state) {
        // At 96 dpi, 72 is 0.75 inch; 230 x 173 is 2.4 x 1.8 inches rounded (230.4, 172.8).
        pictures::PaintStretched(cr, *picture, 72, 72, 230, 173);
        // Flushing makes cairo finish the drawing inside each iteration.
        cairo_surface_flush(page);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(page);
    fs::remove(file);
}
BENCHMARK(BM_PaintShrunkOnScreen)->Unit(benchmark::kMillisecond);

// The PDF writer placing one 800 x 600 JPEG on each of 50 pages.
void BM_PdfFiftyPagesOnePicture(benchmark::State& state) {
    testsupport::HttpServer server;
    server.Serve("/photo.jpg", Photo(Kind::Jpeg, 800, 600));
    const std::string url = server.Url("/photo.jpg");
    // The same PDF path is written by every iteration, so the file left at the end is the last
    // one.
    const fs::path pdf = fs::temp_directory_path() / ("tessera-bench-" + std::to_string(::getpid()) + ".pdf");
    using automation::Variant;
    for (auto _ : state) {
        // A new writer for each document means the picture is fetched and stored once per
        // document.
        auto writer = kvrpdf::CreateWriter();
        std::vector<Variant> open{Variant(pdf.string())};
        writer->Invoke(kvrpdf::KVRPDF::kOpenDocument, open);
        for (int page = 0; page < 50; ++page) {
            // The open document already has its first page, so only pages 1 to 49 add one.
            if (page > 0) writer->Invoke(kvrpdf::KVRPDF::kNewPage, {});
            // 3.0 by 2.25 keeps the 4:3 shape of the 800 x 600 picture.
            std::vector<Variant> place{Variant(url), Variant(1.0f), Variant(1.0f), Variant(3.0f), Variant(2.25f)};
            writer->Invoke(kvrpdf::KVRPDF::kPlaceImage, place);
        }
        writer->Invoke(kvrpdf::KVRPDF::kCloseDocument, {});
    }
    // Only the last iteration's PDF is measured.
    state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(pdf));
    fs::remove(pdf);
}
BENCHMARK(BM_PdfFiftyPagesOnePicture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
