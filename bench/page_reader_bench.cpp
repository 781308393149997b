// Loading a large report: splitting at CR LF and indexing the pages should
// cost close to one scan of the bytes, and the loaded document should take
// little more memory than its text.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "pagecontrol/document/page_reader.h"

// Every allocation of the program is counted, so the peak of one load can be
// read exactly.
namespace {
// Both counts are in usable bytes: what malloc_usable_size reports, allocator rounding included.
std::atomic<size_t> g_liveBytes{0};
std::atomic<size_t> g_peakBytes{0};

// A zero-byte request becomes one byte, so `new` never gets a null back for it. The
// compare-exchange loop raises the peak only while `live` is larger. On a failed exchange, `peak`
// is reloaded, and the loop ends once another thread has stored a peak at least as large.
void* Allocate(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const size_t live = g_liveBytes += malloc_usable_size(p);
    size_t peak = g_peakBytes.load();
    while (live > peak && !g_peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

// The same usable size is subtracted as was added, so the live count returns exactly to its
// earlier value.
void Release(void* p) noexcept {
    if (p == nullptr) return;
    g_liveBytes -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

// Replacing the global operators routes every allocation through the counters, the strings and the
// PageReader's included. The sized deletes ignore their size because Release reads the usable size
// again.
void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }

namespace {

// Every 60th line (index 59, 119, ...) is "PageBreak", which makes 16,666 page-break lines among
// the million.
constexpr int kLines = 1'000'000;
constexpr int kLinesPerPage = 60;

// About 50 MB of typical report lines, a "PageBreak" closing every page.
const std::string& Report() {
    // The report is built on first use and shared by every benchmark here. Reserving 52 bytes a
    // line, about 52 MB, spares the string its regrowth.
    static const std::string text = [] {
        static const char* const kinds[] = {
            "Text^%.2f^%.2f^Arial^Invoice line %d: 12 x widget, grey^0",
            "Font^Arial^10^0^0^0^%d^%.2f^%.2f^400^0^0",
            "Line^%.2f^%.2f^7.50^%.2f^1^0^ruled under total",
            "Rect^%.2f^%.2f^7.50^%.2f^1^%d^0.0125^address box",
            "Color^%d^%.2f^%.2f^Text^1.00^2.00^Arial",
        };
        std::string out;
        out.reserve(size_t{kLines} * 52);
        char line[160];
        for (int i = 0; i < kLines; ++i) {
            if (i > 0) out += "\r\n";
            if (i % kLinesPerPage == kLinesPerPage - 1) {
                out += "PageBreak";
                continue;
            }
            // Within a page, y rises 0.165 a line, and x cycles through 0.75 to 3.75 with i % 7.
            // The five line kinds rotate with i % 5.
            const double y = 0.5 + (i % kLinesPerPage) * 0.165;
            const int n = std::snprintf(line, sizeof line, kinds[i % 5], 0.75 + (i % 7) * 0.5, y, i, y, i % 3);
            out.append(line, static_cast<size_t>(n));
        }
        return out;
    }();
    return text;
}

// This is the baseline: one memchr pass over the bytes, which the load and index are measured
// against.
void BM_PlainScan(benchmark::State& state) {
    const std::string& text = Report();
    for (auto _ : state) {
        size_t count = 0;
        const char* p = text.data();
        const char* end = p + text.size();
        while (const void* hit = std::memchr(p, '\r', static_cast<size_t>(end - p))) {
            ++count;
            p = static_cast<const char*>(hit) + 1;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

// Only LoadText and IndexPages are timed. The peak is reset to the live count just before, so
// peak_to_text counts everything allocated above it, the moved-in copy included. For example, a 50
// MB text that peaks 60 MB higher gives 1.2.
void BM_LoadTextAndIndexPages(benchmark::State& state) {
    const std::string& text = Report();
    double peakRatio = 0;
    double documentRatio = 0;
    int32_t pages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto reader = std::make_unique<tessera::PageReader>();
        const size_t before = g_liveBytes.load();
        g_peakBytes = before;
        std::string copy = text;  // the downloaded text the document takes over
        state.ResumeTiming();

        reader->LoadText(std::move(copy));
        reader->IndexPages();

        state.PauseTiming();
        peakRatio = static_cast<double>(g_peakBytes.load() - before) / static_cast<double>(text.size());
        documentRatio = static_cast<double>(reader->MemoryBytes()) / static_cast<double>(text.size());
        pages = reader->NumberOfPages();
        // The reader is freed while timing is paused, so its release is not counted.
        reader.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["lines"] = kLines;
    state.counters["pages"] = pages;
    state.counters["peak_to_text"] = peakRatio;
    state.counters["document_to_text"] = documentRatio;
}
BENCHMARK(BM_LoadTextAndIndexPages)->Unit(benchmark::kMillisecond);

// The copy is made outside the timed part because LoadText takes its text by move.
void BM_LoadTextOnly(benchmark::State& state) {
    const std::string& text = Report();
    tessera::PageReader reader;
    for (auto _ : state) {
        state.PauseTiming();
        std::string copy = text;
        state.ResumeTiming();
        reader.LoadText(std::move(copy));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadTextOnly)->Unit(benchmark::kMillisecond);

// The text is loaded once, and then only IndexPages is repeated over it.
void BM_IndexPagesOnly(benchmark::State& state) {
    tessera::PageReader reader;
    reader.LoadText(Report());
    for (auto _ : state) reader.IndexPages();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Report().size()));
}
BENCHMARK(BM_IndexPagesOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
