// Many small documents: one-page and two-page invoices (text in two fonts, a
// rule, a Code 39 symbol), each its own PDF, made
//   - by the C interface in one process (tessera_open_text ... tessera_pdf),
//   - by direct cairo calls in one process (a surface per document),
//   - by one `tessera pdf` run over all of them (an output pattern, one
//     worker process or two),
//   - by one `tessera pdf` process per document, for the record.
// The Python module and ReportLab are timed by many_documents.py beside it.
// Figures per document; read ratios, not absolute times (bench/README.md).

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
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
    // At its best, as the one-run CLI is: the compressor's few hundred
    // kilobytes a document stay in the heap instead of going back to the
    // kernel after each document (glibc's default trim threshold).
    ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
    benchdirect::GlyphCache cache;
    benchdirect::DirectDrawer drawer(cache);
    // A file of its own for each document, as a batch writes them: writing
    // one file over and over has the file system flush it at each rewrite.
    const fs::path out = Scratch() / ("direct-" + std::to_string(pages));
    fs::create_directories(out);
    int n = 0;
    for (auto _ : state) {
        drawer.Draw(benchdirect::ParseReport(Invoice(n, pages), {}), out / (std::to_string(n) + ".pdf"));
        ++n;
    }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// Runs a program to its end; true when it exits with status 0.
bool RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 &&
           waitpid(pid, &status, 0) == pid && status == 0;
}

std::string TesseraProgram() { return (fs::path(TESSERA_BINARY_DIR) / "bin" / "tessera").string(); }

double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The cost a server pays today: a whole process per document (wall clock).
void BM_ProcessPerDocument(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const fs::path report = Scratch() / "invoice.txt";
    const std::string out = (Scratch() / "invoice.pdf").string();
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream(report, std::ios::binary) << Invoice(n++, pages);
        state.ResumeTiming();
        if (!RunProgram({TesseraProgram(), "pdf", report.string(), "--output", out})) {
            state.SkipWithError("tessera pdf failed");
            break;
        }
    }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsRate);
}

// One `tessera pdf` run over kRunDocuments report files with an output
// pattern, on range(1) worker processes: the whole run's wall clock, process
// start included, and its processor time per document.
constexpr int kRunDocuments = 2000;

void BM_OneRun(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const int jobs = static_cast<int>(state.range(1));
    const fs::path folder = Scratch() / ("run-" + std::to_string(pages));
    if (!fs::exists(folder / "list")) {
        fs::create_directories(folder / "src");
        std::ofstream list(folder / "list");
        for (int n = 0; n < kRunDocuments; ++n) {
            const fs::path source = folder / "src" / ("invoice" + std::to_string(n) + ".txt");
            std::ofstream(source, std::ios::binary) << Invoice(n, pages);
            list << source.string() << '\n';
        }
    }
    double cpu = 0;
    int64_t documents = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(folder / "out");
        fs::create_directories(folder / "out");
        const double before = ChildrenCpuSeconds();
        state.ResumeTiming();
        if (!RunProgram({TesseraProgram(), "pdf", "--sources", (folder / "list").string(), "--jobs",
                         std::to_string(jobs), "--output", (folder / "out" / "%s.pdf").string()})) {
            state.SkipWithError("tessera pdf --sources failed");
            break;
        }
        state.PauseTiming();
        cpu += ChildrenCpuSeconds() - before;
        documents += kRunDocuments;
        state.ResumeTiming();
    }
    state.counters["docs/s"] = benchmark::Counter(static_cast<double>(documents), benchmark::Counter::kIsRate);
    state.counters["cpu_ms/doc"] = documents > 0 ? 1000 * cpu / static_cast<double>(documents) : 0;
}

BENCHMARK(BM_Library)->Arg(1)->Arg(2)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DirectCairo)->Arg(1)->Arg(2)->Iterations(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneRun)
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 2})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessPerDocument)->Arg(1)->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The documents made go with the run (the one-run figures leave 2,000 files each).
    std::error_code ignored;
    fs::remove_all(Scratch(), ignored);
    return 0;
}
