// 200 pages printed by the page control to a capture queue of a private
// scheduler, until the job is complete; beside it the direct path: the same
// pages drawn with cairo straight into a PDF file (bench/direct_invoice.h)
// and submitted with `lp`. Two kinds of page: the invoice with its logo,
// Code 39 and PDF417 symbols (bench/invoice_report.h), and the earlier text
// page (a header bar, a box and forty lines). Both report pages per second.
//
// Compare them in one run, alternating (bench/README.md):
//   print_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/direct_invoice.h"
#include "bench/invoice_report.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/printing/print_dialog.h"
#include "platform/settings/settings.h"
#include "tests/support/http_server.h"

namespace {

namespace fs = std::filesystem;

// Both benchmarks print this many pages per job, and the pages-per-second counters depend on it.
constexpr int kPages = 200;
// Used for the queue's default resolution and for the direct path's cairo scale.
constexpr int kDpi = 600;
constexpr int kLinesPerPage = 40;

// The script is run with start, queue and stop commands, each on the scheduler's folder.
const char* kScript = TESSERA_SOURCE_DIR "/tests/support/private_cupsd.sh";

struct Item {
    std::string text;
    double x, y;
};

// Per page: a header bar, a box, and forty lines of text.
std::string TextReport() {
    std::ostringstream r;
    for (int p = 1; p <= kPages; ++p) {
        if (p > 1) r << "PageBreak\r\n";
        r << "FillRect^0.5^0.5^7.5^0.6^31^56^100\r\n";
        r << "Rect^0.5^1.3^7.5^8.6^0^0^0^0.01\r\n";
        r << "Font^Arial^0^10\r\n";
        for (int i = 0; i < kLinesPerPage; ++i) {
            r << "Text^Item " << i << " of page " << p << ", 12 pieces at 3.40^0.7^" << 1.6 + i * 0.2 << "\r\n";
        }
    }
    return r.str();
}

// The invoice pages' logo, served from loopback, and kept as a file for the
// direct program.
testsupport::HttpServer& Server() {
    // A function-local static starts the server on first use and keeps it until the process exits.
    static testsupport::HttpServer server;
    return server;
}

fs::path LogoFile() { return fs::path(TESSERA_BINARY_DIR) / "bench-cups" / "logo.png"; }

std::string LogoUrl() {
    // The logo is served once; later calls reuse the first URL.
    static const std::string url = benchdata::ServeLogo(Server(), LogoFile());
    return url;
}

enum PageKind { kInvoicePages = 0, kTextPages = 1 };

std::string Report(int kind) {
    return kind == kInvoicePages ? benchdata::InvoiceReport(kPages, LogoUrl()) : TextReport();
}

bool Run(std::vector<std::string> args, std::string* out = nullptr) {
    int fds[2];
    // O_CLOEXEC keeps the pipe out of other programs. The dup2 copy on stdout loses the flag, so
    // the child still writes to it.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    // On a failed exec the child exits with 127, and Run then returns false.
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent has closed its write end, so reading ends once the child's stdout closes. Reading
    // everything before waitpid keeps a full pipe from stalling the child.
    std::string text;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    // If fork failed, no process held the write end, so the read loop ended at once; there is
    // nothing to wait for.
    if (pid < 0) return false;
    ::waitpid(pid, &status, 0);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (out != nullptr) *out = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class Scheduler {
public:
    // Each process gets its own folder under the build tree, named by its pid.
    Scheduler() : m_folder(fs::path(TESSERA_BINARY_DIR) / "bench-cups" / std::to_string(::getpid())) {
        // If start fails, Ready stays false and CUPS_SERVER is left as it was.
        if (!Run({kScript, "start", m_folder.string()}, &m_server)) return;
        ::setenv("CUPS_SERVER", m_server.c_str(), 1);
        // Ready becomes true only when the "Bench" queue is created as well, with a default
        // resolution of kDpi (600dpi).
        m_ready = Run({kScript, "queue", m_folder.string(), "Bench", "-o",
                       "printer-resolution-default=" + std::to_string(kDpi) + "dpi"});
    }
    // The scheduler is stopped and its folder is deleted. The error_code form keeps a missing
    // folder from throwing.
    ~Scheduler() {
        Run({kScript, "stop", m_folder.string()});
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }
    bool Ready() const { return m_ready; }
    const std::string& Server() const { return m_server; }
    // Counts the job-*.txt files the capture backend wrote for the Bench queue. A missing
    // directory counts as 0 rather than throwing, and each matching file adds the bool as 1.
    size_t JobsDone() const {
        size_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_folder / "capture" / "Bench", ec)) {
            n += e.path().extension() == ".txt" && e.path().filename().string().starts_with("job-");
        }
        return n;
    }
    // Until the backend kept `count` jobs.
    void WaitFor(size_t count) const {
        while (JobsDone() < count) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    fs::path m_folder;
    std::string m_server;
    bool m_ready = false;
};

// Both benchmarks share one scheduler. It starts on first use and stops at process exit.
Scheduler& Shared() {
    static Scheduler scheduler;
    return scheduler;
}

void BM_PrintPages(benchmark::State& state) {
    Scheduler& s = Shared();
    if (!s.Ready()) {
        state.SkipWithError("no private cupsd");
        return;
    }
    tessera::TesseraCtrl control;
    // range(0) is a PageKind. The report is loaded once, outside the timed loop.
    control.LoadReportText(Report(static_cast<int>(state.range(0))));
    state.SetLabel(state.range(0) == kInvoicePages ? "invoice" : "text");
    printing::ScopedPrintDialogHandler dialog(
        [] { return std::optional<printing::PrintDialogChoice>(printing::PrintDialogChoice{"Bench", 1}); });
    for (auto _ : state) {
        // The count is taken before each job, so the wait is for this job's file and not for
        // earlier ones.
        const size_t before = s.JobsDone();
        control.PrintPages();
        // Anything other than exactly one completed print stops the benchmark with an error.
        if (control.GetCompletedPrinting() != 1) {
            state.SkipWithError("printing failed");
            return;
        }
        // Timing covers the scheduler's work until the backend has written the job file.
        s.WaitFor(before + 1);
    }
    // kPages times the iteration count, divided by the elapsed time; with Iterations(2) that is
    // 400 pages.
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}
// Real time is used because most of the work happens in other processes.
BENCHMARK(BM_PrintPages)->Arg(kInvoicePages)->Arg(kTextPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same pages with plain cairo calls, then `lp`.
void BM_CairoThenLp(benchmark::State& state) {
    Scheduler& s = Shared();
    if (!s.Ready()) {
        state.SkipWithError("no private cupsd");
        return;
    }
    // Every iteration overwrites the same PDF before handing it to lp.
    const fs::path file = fs::path(TESSERA_BINARY_DIR) / "bench-cups" / "direct.pdf";
    const bool invoice = state.range(0) == kInvoicePages;
    state.SetLabel(invoice ? "invoice" : "text");
    std::vector<benchdirect::Op> ops;
    // The invoice is parsed once, outside the loop, and reads its logo from the file rather than
    // the URL.
    if (invoice) ops = benchdirect::ParseReport(Report(kInvoicePages), LogoFile());
    // The glyph cache outlives the iterations, so later drawings reuse it.
    benchdirect::GlyphCache cache;
    benchdirect::DirectDrawer drawer(cache);
    for (auto _ : state) {
        const size_t before = s.JobsDone();
        if (invoice) {
            drawer.Draw(ops, file);
            if (!Run({"lp", "-h", s.Server(), "-d", "Bench", "-t", "Corvane Online", file.string()})) {
                state.SkipWithError("lp failed");
                return;
            }
            s.WaitFor(before + 1);
            // The invoice path is complete here; the rest of the loop body draws the text pages.
            continue;
        }
        // 612 x 792 points is a letter page, 8.5 x 11 inches.
        cairo_surface_t* surface = cairo_pdf_surface_create(file.c_str(), 612, 792);
        cairo_t* cr = cairo_create(surface);
        // After this scale, coordinates are 600 dpi pixels: 0.5 inch is 300 units, or 36 points.
        cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
        cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        // 10 points is about 83.3 units, which the scale turns back into 10 points.
        cairo_set_font_size(cr, 10.0 * kDpi / 72);
        for (int p = 1; p <= kPages; ++p) {
            // The same colour as the FillRect command in TextReport (31, 56, 100).
            cairo_set_source_rgb(cr, 31 / 255.0, 56 / 255.0, 100 / 255.0);
            cairo_rectangle(cr, 0.5 * kDpi, 0.5 * kDpi, 7.5 * kDpi, 0.6 * kDpi);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            // 0.01 inch is 6 units.
            cairo_set_line_width(cr, 0.01 * kDpi);
            cairo_rectangle(cr, 0.5 * kDpi, 1.3 * kDpi, 7.5 * kDpi, 8.6 * kDpi);
            cairo_stroke(cr);
            for (int i = 0; i < kLinesPerPage; ++i) {
                const std::string text =
                    "Item " + std::to_string(i) + " of page " + std::to_string(p) + ", 12 pieces at 3.40";
                cairo_move_to(cr, 0.7 * kDpi, (1.6 + i * 0.2) * kDpi);
                cairo_show_text(cr, text.c_str());
            }
            cairo_show_page(cr);
        }
        cairo_destroy(cr);
        // Finishing writes the whole PDF before lp reads it.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        if (!Run({"lp", "-h", s.Server(), "-d", "Bench", "-t", "Corvane Online", file.string()})) {
            state.SkipWithError("lp failed");
            return;
        }
        s.WaitFor(before + 1);
    }
    state.counters["pages_per_second"] =
        benchmark::Counter(static_cast<double>(kPages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CairoThenLp)->Arg(kInvoicePages)->Arg(kTextPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

// The registry variable is set without overwriting (0), so a value already present wins. Printer
// discovery is always forced to 0 ms. Settings are reloaded only after both are set.
int main(int argc, char** argv) {
    // The control finds the utility control through the build tree's registry.
    ::setenv("TESSERA_REGISTRY", TESSERA_BINARY_DIR "/registry.tsv", 0);
    ::setenv("TESSERA_PRINTER_DISCOVERY_MS", "0", 1);
    settings::Reload();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
