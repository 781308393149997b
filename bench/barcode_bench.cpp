// Barcodes: a Code 39 symbol and a PDF417 symbol drawn on the screen picture
// (96 pixels per inch), on a printer-like document at 600 and on the PDF
// writer's page (1,200), and the PDF417 encoding of a 1,000-byte record alone.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "components/pdf417/anx417.h"
#include "components/pdf417/pdf417_symbol.h"
#include "components/pdfwriter/kvrpdf.h"
#include "components/pdfwriter/page_device_context.h"
#include "pagecontrol/barcode/barcode39.h"
#include "platform/codepage/ansi_code_page.h"
#include "platform/files/temp_folder.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/device_context_handles.h"

namespace {

enum TargetKind { kScreen = 0, kPrinter = 1, kWriterPage = 2 };

// Bytes of the code page, a third of them above 127.
std::string Record(size_t bytes) {
    std::string data;
    for (size_t i = 0; data.size() < bytes; ++i) data += static_cast<char>(i % 3 == 2 ? 0xC0 + i % 60 : 0x30 + i % 40);
    return data;
}

// A context of each kind, kept for the whole run.
struct Targets {
    std::filesystem::path folder = files::PrivateTempFolder();
    std::unique_ptr<gdi::DeviceContext> screen = gdi::DeviceContext::CreateForImage(816, 1056, 96, 96);
    std::unique_ptr<gdi::DeviceContext> printer =
        gdi::DeviceContext::CreateDocument(folder / "barcode-bench-printer.pdf", 600, 600, 8.5, 11);
    kvrpdf::KVRPDF writer;
    gdi::DeviceContext* writerPage = nullptr;

    Targets() {
        writer.OpenDocument((folder / "barcode-bench-writer.pdf").string());
        writerPage = gdi::DeviceContextFromHandle(static_cast<uint32_t>(writer.GetPageDC()));
    }
    ~Targets() {
        printer->EndDoc();
        writer.CloseDocument();
        std::filesystem::remove(folder / "barcode-bench-printer.pdf");
        std::filesystem::remove(folder / "barcode-bench-writer.pdf");
    }
    gdi::DeviceContext& Of(int kind) { return kind == kScreen ? *screen : kind == kPrinter ? *printer : *writerPage; }
};

Targets& Shared() {
    static Targets targets;
    return targets;
}

void BM_Code39(benchmark::State& state) {
    gdi::DeviceContext& dc = Shared().Of(static_cast<int>(state.range(0)));
    const int r = dc.GetDeviceCaps(gdi::kLogPixelsX);
    for (auto _ : state) {
        int32_t x = r / 2;
        benchmark::DoNotOptimize(tessera::mBarcode39::DrawCode39(dc, "SF7731902GB", x, r, r, static_cast<int16_t>(r), true));
    }
}
BENCHMARK(BM_Code39)->Arg(kScreen)->Arg(kPrinter)->Arg(kWriterPage)->Unit(benchmark::kMicrosecond);

void BM_Pdf417Record(benchmark::State& state) {
    gdi::DeviceContext& dc = Shared().Of(static_cast<int>(state.range(0)));
    const int r = dc.GetDeviceCaps(gdi::kLogPixelsX);
    anx417::Anx417 bc;
    bc.SetColumns(12);
    bc.SetErrorLevel(4);
    bc.SetData(codepage::DecodeAnsi(Record(static_cast<size_t>(state.range(1)))));
    for (auto _ : state) benchmark::DoNotOptimize(bc.DrawOn(dc, r, r, 8 * r, 5 * r));
}
BENCHMARK(BM_Pdf417Record)
    ->Args({kScreen, 100})
    ->Args({kScreen, 1000})
    ->Args({kPrinter, 1000})
    ->Args({kWriterPage, 1000})
    ->Unit(benchmark::kMicrosecond);

void BM_Pdf417EncodeOnly(benchmark::State& state) {
    const std::string bytes = Record(1000);
    anx417::Pdf417Options options;
    options.columns = 12;
    options.errorLevel = static_cast<int16_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(anx417::Pdf417Symbol::Encode(bytes, options).Rows());
}
// Level -1 leaves the choice to the encoder and then finds the level it chose.
BENCHMARK(BM_Pdf417EncodeOnly)->Arg(4)->Arg(-1)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
