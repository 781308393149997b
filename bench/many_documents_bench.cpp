// Many small documents: one-page and two-page invoices (text in two fonts, a
// rule, a Code 39 symbol), each its own PDF, made
//   - by the C interface in one process (tessera_open_text ... tessera_pdf),
//   - by direct cairo calls in one process (a surface per document),
//   - by one `tessera pdf` process per document, for the record.
// The Python module and ReportLab are timed by many_documents.py beside it.
// Figures per document; read ratios, not absolute times (bench/README.md).

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/direct_invoice.h"
#include "include/tessera/tessera.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// One invoice of `pages` pages, number n.
std::string Invoice(int n, int pages) {
    std::string text = "Font^Arial^1^16\r\nColor^0^0^0\r\nText^Invoice " + std::to_string(10000 + n) +
                       "^1^1\r\nLine^1^1.3^7.5^1.3^0^0^0\r\nFont^Courier New^0^10\r\nText^Customer " +
                       std::to_string(n) + "^1^1.6\r\nText^Total " + std::to_string(n % 997) +
                       ".50^5^1.6\r\nBarCode^INV" + std::to_string(10000 + n) + "^1^2.2^0^0.6\r\n";
    for (int page = 2; page <= pages; ++page) {
        text += "PageBreak\r\nFont^Arial^0^10\r\nText^Terms, page " + std::to_string(page) + "^1^1\r\n";
    }
    return text;
}

fs::path Scratch() {
    static const fs::path folder = [] {
        fs::path f = fs::temp_directory_path() / ("tessera-many-" + std::to_string(::getpid()));
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

int Count(void* user, const void*, size_t size) {
    *static_cast<size_t*>(user) += size;
    return 0;
}

void BM_Library(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    int n = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = Invoice(n++, pages);
        tessera_doc* doc = nullptr;
        if (tessera_open_text(text.data(), text.size(), nullptr, nullptr, &doc, nullptr) != 0 ||
            tessera_pdf(doc, nullptr, Count, &bytes, nullptr) != 0) {
            state.SkipWithError("the library failed");
            break;
        }
        tessera_close(doc);
    }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
    state.counters["bytes/doc"] = n > 0 ? static_cast<double>(bytes) / n : 0;
}

void BM_DirectCairo(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    benchdirect::GlyphCache cache;
    benchdirect::DirectDrawer drawer(cache);
    const fs::path out = Scratch() / "direct.pdf";
    int n = 0;
    for (auto _ : state) {
        drawer.Draw(benchdirect::ParseReport(Invoice(n++, pages), {}), out);
    }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// The cost a server pays today: a whole process per document (wall clock).
void BM_ProcessPerDocument(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::string tessera = (fs::path(TESSERA_BINARY_DIR) / "bin" / "tessera").string();
    const fs::path report = Scratch() / "invoice.txt";
    const std::string out = (Scratch() / "invoice.pdf").string();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::FILE* file = std::fopen(report.c_str(), "wb");
        const std::string text = Invoice(n++, pages);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        state.ResumeTiming();
        std::vector<std::string> args = {tessera, "pdf", report.string(), "--output", out};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        int status = 0;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 ||
            waitpid(pid, &status, 0) != pid || status != 0) {
            state.SkipWithError("tessera pdf failed");
            break;
        }
    }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Library)->Arg(1)->Arg(2)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectCairo)->Arg(1)->Arg(2)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProcessPerDocument)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
