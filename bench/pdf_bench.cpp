// PDF output speed. Three 1000-page reports (bench/invoice_report.h: the
// invoice with its logo, Code 39 and small PDF417; the same page with a
// large PDF417; its text and shapes alone) made into a PDF by the page
// control, beside the same content drawn by a program calling cairo directly
// (bench/direct_invoice.h) and by ReportLab. Then merging: a report of 100
// three-page attachments from a loopback server, beside one
// "qpdf --empty --pages" of the same files.
//
// Compare them in one run, alternating (bench/README.md):
//   pdf_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/direct_invoice.h"
#include "bench/invoice_report.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/font_faces.h"
#include "platform/settings/settings.h"
#include "tests/support/http_server.h"

// posix_spawnp hands this environment to the children.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// kPages both builds the reports and feeds the pages/s rate.
constexpr int kPages = 1000;

// The path depends only on the process id, so every call gives the same folder. It is created if
// missing and kept owner-only.
fs::path BenchFolder() {
    fs::path folder = fs::temp_directory_path() / ("tessera-pdf-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

// A loopback server with the logo and the attachments, for the whole run.
testsupport::HttpServer& Server() {
    // The server is static, so the logo and attachment URLs it serves stay valid for the whole
    // run.
    static testsupport::HttpServer server;
    return server;
}

fs::path LogoFile() { return BenchFolder() / "logo.png"; }

// The logo is written and served once. Callers that need only LogoFile call this first so that the
// file exists.
std::string LogoUrl() {
    static const std::string url = benchdata::ServeLogo(Server(), LogoFile());
    return url;
}

using benchdata::Symbols;

// All three reports are built together on first use. Their index follows the enum's order: Small
// 0, Large 1, None 2.
const std::string& Report(Symbols symbols = Symbols::Small) {
    static const std::string reports[] = {benchdata::InvoiceReport(kPages, LogoUrl(), Symbols::Small),
                                          benchdata::InvoiceReport(kPages, LogoUrl(), Symbols::Large),
                                          benchdata::InvoiceReport(kPages, LogoUrl(), Symbols::None)};
    return reports[static_cast<int>(symbols)];
}

// The first benchmark argument picks the report: 0, 1 or 2 as in the enum.
Symbols SymbolsOf(const benchmark::State& state) { return static_cast<Symbols>(state.range(0)); }

// ---- The page control.

void BM_InvoiceTessera(benchmark::State& state) {
    // The message box handler keeps the last message, so a failure skips the benchmark instead of
    // showing a box. The report is loaded once and made into a PDF on each iteration. pages/s is
    // kPages times the iterations over the time. bytes is the size of the last PDF made.
    settings::Mutable().tempFolder = BenchFolder() / "work";
    std::string failure;
    forms::SetMessageBoxHandler([&failure](const std::string& text, const std::string&) { failure = text; });
    tessera::TesseraCtrl control;
    control.SetIsFission(1);
    control.LoadReportText(Report(SymbolsOf(state)));
    for (auto _ : state) control.MakePDF();
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.SetLabel(benchdata::NameOf(SymbolsOf(state)));
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(control.GetPDFMain()));
}
// Arguments 0, 1 and 2 are the invoice, the large PDF417 and text and shapes, two iterations each.
BENCHMARK(BM_InvoiceTessera)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// The control's own share: the text and shapes with a writer that draws
// nothing (it lends no page, so the symbols cannot be run this way).
class IdleWriter : public automation::Dispatch {
public:
    // Every name maps to id 0. Every call returns an empty Variant except the temporary folder
    // query, which gets the idle folder with a trailing slash.
    automation::DispId GetIdOfName(std::string_view) const override { return 0; }
    automation::Variant Invoke(automation::DispId id, automation::Arguments) override {
        if (id == kvrpdf::KVRPDF::kGetTempFolder) return automation::Variant((BenchFolder() / "idle").string() + "/");
        return {};
    }
};

}  // namespace
namespace tessera {
// Returns a reference to the control's pdf member, so assigning through it replaces the control's
// writer.
class TesseraCtrlTestAccess {
public:
    static std::shared_ptr<automation::Dispatch>& Pdf(TesseraCtrl& c) { return c.pdf; }
};
}  // namespace tessera
namespace {

// The idle folder is created first because IdleWriter hands it out as the temporary folder. Only
// the report without symbols is used.
void BM_InvoiceTesseraWithoutDrawing(benchmark::State& state) {
    fs::create_directories(BenchFolder() / "idle");
    forms::SetMessageBoxHandler([](const std::string&, const std::string&) {});
    tessera::TesseraCtrl control;
    tessera::TesseraCtrlTestAccess::Pdf(control) = std::make_shared<IdleWriter>();
    control.SetIsFission(1);
    control.LoadReportText(Report(Symbols::None));
    for (auto _ : state) control.MakePDF();
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InvoiceTesseraWithoutDrawing)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- The same content drawn by direct cairo calls.

void BM_InvoiceDirectCairo(benchmark::State& state) {
    // LogoUrl is called for its side effect of writing the logo file, which ParseReport reads
    // through LogoFile. The parsing stays outside the loop, and every iteration draws the same ops
    // into the same file.
    const Symbols symbols = SymbolsOf(state);
    LogoUrl();
    const std::vector<benchdirect::Op> ops = benchdirect::ParseReport(Report(symbols), LogoFile());
    const fs::path out = BenchFolder() / ("direct-" + std::to_string(state.range(0)) + ".pdf");
    benchdirect::GlyphCache cache;
    benchdirect::DirectDrawer drawer(cache);
    for (auto _ : state) drawer.Draw(ops, out);
    state.SetLabel(benchdata::NameOf(symbols));
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_InvoiceDirectCairo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

// The symbols for ReportLab: a Code 39 symbol's elements, a PDF417 symbol's
// modules (encoded here, not timed there), one line each in report order.
void WriteSymbols(const std::vector<benchdirect::Op>& ops, const fs::path& file) {
    std::ofstream out(file);
    for (const benchdirect::Op& op : ops) {
        if (op.kind == benchdirect::Op::BarCode) {
            out << "B ";
            for (char c : "*" + op.text + "*") {
                const std::string pattern = tessera::mBarcode39::Code39Pattern(static_cast<unsigned char>(c));
                out << pattern.substr(0, 9) << "S";
            }
            out << "\n";
        } else if (op.kind == benchdirect::Op::TwoD) {
            anx417::Pdf417Options options;
            options.columns = static_cast<int16_t>(op.v[4]);
            options.errorLevel = static_cast<int16_t>(op.v[5]);
            options.rows = static_cast<int16_t>(op.v[8]);
            const anx417::Pdf417Symbol symbol = anx417::Pdf417Symbol::Encode(op.data, options);
            out << "P " << symbol.WidthModules() << " " << symbol.Rows() << " ";
            for (int r = 0; r < symbol.Rows(); ++r) {
                for (int m = 0; m < symbol.WidthModules(); ++m) out << (symbol.Dark(r, m) ? '1' : '0');
            }
            out << "\n";
        }
    }
}

// ---- ReportLab, timed by the script itself in processor seconds (without
// the interpreter's start), comparable with the CPU columns above.

int Spawn(std::vector<std::string> args) {
    // posix_spawnp searches PATH, which a bare "qpdf" needs. The result is -1 when the spawn fails
    // or the child ends abnormally; otherwise it is the exit status.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The report and the symbol file are written outside the loop. The script writes its own processor
// seconds to the timing file, and manual time takes them as the iteration's figure. Any nonzero
// exit is reported as ReportLab being unavailable.
void BM_InvoiceReportLab(benchmark::State& state) {
    const Symbols symbols = SymbolsOf(state);
    const fs::path folder = BenchFolder();
    const fs::path report = folder / "invoice.txt";
    std::ofstream(report, std::ios::binary) << Report(symbols);
    LogoUrl();
    const fs::path symbolFile = folder / "symbols.txt";
    WriteSymbols(benchdirect::ParseReport(Report(symbols), LogoFile()), symbolFile);
    const fs::path timing = folder / "reportlab-seconds.txt";
    state.SetLabel(benchdata::NameOf(symbols));
    for (auto _ : state) {
        if (Spawn({"/usr/bin/python3", std::string(TESSERA_SOURCE_DIR) + "/bench/invoice_reportlab.py", report.string(),
                   (folder / "reportlab.pdf").string(), timing.string(), LogoFile().string(),
                   symbolFile.string()}) != 0) {
            state.SkipWithError("python3-reportlab is not available");
            return;
        }
        // If the file is empty or unreadable, `seconds` stays 0.
        std::ifstream in(timing);
        double seconds = 0;
        in >> seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(folder / "reportlab.pdf"));
}
BENCHMARK(BM_InvoiceReportLab)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- Merging 100 three-page attachments.

constexpr int kAttachments = 100;

// The files are made once: three pages each, with text and a filled rectangle. Each is also served
// as /aN.pdf, so the control fetches by URL while qpdf reads the files.
std::vector<fs::path> AttachmentFiles() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> made;
        const fs::path folder = BenchFolder() / "attachments";
        fs::create_directories(folder);
        for (int i = 1; i <= kAttachments; ++i) {
            const fs::path file = folder / ("a" + std::to_string(i) + ".pdf");
            kvrpdf::KVRPDF writer;
            writer.OpenDocument(file.string());
            for (int p = 1; p <= 3; ++p) {
                if (p > 1) writer.NewPage();
                writer.SelectFont("Arial", 0, 12, 0);
                writer.WriteText("Attachment " + std::to_string(i) + " page " + std::to_string(p), 1, 1);
                writer.FillRectangle(1, 2, 6.5, 0.5, 230, 236, 245);
            }
            writer.CloseDocument();
            std::ifstream in(file, std::ios::binary);
            Server().Serve("/a" + std::to_string(i) + ".pdf",
                           std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
            made.push_back(file);
        }
        return made;
    }();
    return files;
}

// The report is one PDFReport line per attachment URL, 100 of them, giving 300 pages.
void BM_Merge100AttachmentsTessera(benchmark::State& state) {
    AttachmentFiles();
    settings::Mutable().tempFolder = BenchFolder() / "work";
    forms::SetMessageBoxHandler([](const std::string&, const std::string&) {});
    std::string report;
    for (int i = 1; i <= kAttachments; ++i) report += "PDFReport^" + Server().Url("/a" + std::to_string(i) + ".pdf") + "\r\n";
    tessera::TesseraCtrl control;
    control.SetIsFission(1);
    control.LoadReportText(report);
    for (auto _ : state) control.MakePDF();
    state.counters["pages"] = 3 * kAttachments;
}
BENCHMARK(BM_Merge100AttachmentsTessera)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Merge100AttachmentsQpdf(benchmark::State& state) {
    // qpdf starts from an empty PDF and appends the pages of every listed file. The output comes
    // after "--".
    std::vector<std::string> args{"qpdf", "--empty", "--pages"};
    for (const fs::path& file : AttachmentFiles()) args.push_back(file.string());
    args.push_back("--");
    args.push_back((BenchFolder() / "qpdf-merged.pdf").string());
    // The child's processor time, comparable with the control's CPU column.
    for (auto _ : state) {
        // RUSAGE_CHILDREN covers only waited-for children, so the difference is this qpdf run's
        // processor time. For example, 1.20 s before and 1.45 s after gives 0.25 s.
        rusage before{}, after{};
        getrusage(RUSAGE_CHILDREN, &before);
        if (Spawn(args) != 0) state.SkipWithError("qpdf failed");
        getrusage(RUSAGE_CHILDREN, &after);
        auto seconds = [](const rusage& r) {
            return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
                   static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        state.SetIterationTime(seconds(after) - seconds(before));
    }
}
BENCHMARK(BM_Merge100AttachmentsQpdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

// Unknown arguments are not rejected here. The error_code overload keeps a failed removal from
// throwing.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // TESSERA_BENCH_KEEP=1 keeps the files made, to look at them.
    if (const char* keep = std::getenv("TESSERA_BENCH_KEEP"); keep == nullptr || std::string(keep) != "1") {
        std::error_code ec;
        fs::remove_all(BenchFolder(), ec);
    }
    return 0;
}
