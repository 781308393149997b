// PDF output speed. The 1000-page invoice report made into a PDF by the page
// control, beside the same content drawn by small programs calling cairo
// directly (through its text API, and with glyphs laid out by the program
// over a FreeType face) and by ReportLab. Then merging: a report of 100
// three-page attachments from a loopback server, beside one
// "qpdf --empty --pages" of the same files.
//
// Pictures and barcodes in the report are drawn only by a control that has
// those commands; the direct programs draw the text and shapes.

#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/invoice_report.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/document/text_functions.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"
#include "platform/gdi/font_faces.h"
#include "platform/settings/settings.h"
#include "tests/support/http_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kPages = 1000;
constexpr double kPi = 3.14159265358979323846;

fs::path BenchFolder() {
    fs::path folder = fs::temp_directory_path() / ("tessera-pdf-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    return folder;
}

// A loopback server with the logo and the attachments, for the whole run.
testsupport::HttpServer& Server() {
    static testsupport::HttpServer server;
    return server;
}

std::string LogoUrl() {
    static const std::string url = [] {
        // A small PNG made with cairo.
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 96, 96);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 0.12, 0.22, 0.4);
        cairo_paint(cr);
        cairo_destroy(cr);
        const fs::path png = BenchFolder() / "logo.png";
        cairo_surface_write_to_png(s, png.c_str());
        cairo_surface_destroy(s);
        std::ifstream in(png, std::ios::binary);
        Server().Serve("/logo.png", std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        return Server().Url("/logo.png");
    }();
    return url;
}

const std::string& Report() {
    static const std::string report = benchdata::InvoiceReport(kPages, LogoUrl());
    return report;
}

// ---- The page control.

void BM_InvoiceTessera(benchmark::State& state) {
    settings::Mutable().tempFolder = BenchFolder() / "work";
    forms::SetMessageBoxHandler([](const std::string&, const std::string&) {});
    tessera::TesseraCtrl control;
    control.SetIsFission(1);
    control.LoadReportText(Report());
    for (auto _ : state) control.MakePDF();
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(control.GetPDFMain()));
}
BENCHMARK(BM_InvoiceTessera)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// The control's own share: the same run with a writer that draws nothing.
class IdleWriter : public automation::Dispatch {
public:
    automation::DispId GetIdOfName(std::string_view) const override { return 0; }
    automation::Variant Invoke(automation::DispId id, automation::Arguments) override {
        if (id == kvrpdf::KVRPDF::kGetTempFolder) return automation::Variant((BenchFolder() / "idle").string() + "/");
        return {};
    }
};

}  // namespace
namespace tessera {
class TesseraCtrlTestAccess {
public:
    static std::shared_ptr<automation::Dispatch>& Pdf(TesseraCtrl& c) { return c.pdf; }
};
}  // namespace tessera
namespace {

void BM_InvoiceTesseraWithoutDrawing(benchmark::State& state) {
    fs::create_directories(BenchFolder() / "idle");
    forms::SetMessageBoxHandler([](const std::string&, const std::string&) {});
    tessera::TesseraCtrl control;
    tessera::TesseraCtrlTestAccess::Pdf(control) = std::make_shared<IdleWriter>();
    control.SetIsFission(1);
    control.LoadReportText(Report());
    for (auto _ : state) control.MakePDF();
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_InvoiceTesseraWithoutDrawing)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// ---- The same content drawn by direct cairo calls.

struct Op {
    enum Kind { Font, Color, Text, FillRect, Rect, Line, RoundRect, FillRoundRect, PageBreak } kind;
    std::string text;
    std::array<double, 10> v{};
    std::shared_ptr<const gdi::FaceInfo> faceRef;  // keeps face alive
    const gdi::FaceInfo* face = nullptr;
};

std::vector<Op> ParseReport() {
    std::vector<Op> ops;
    const std::string& report = Report();
    size_t start = 0;
    auto num = [](const std::vector<std::string>& f, size_t i) {
        return i < f.size() ? automation::TextToDouble(f[i]) : 0.0;
    };
    while (start <= report.size()) {
        size_t end = report.find("\r\n", start);
        if (end == std::string::npos) end = report.size();
        const std::vector<std::string> f = tessera::SplitFields(std::string_view(report).substr(start, end - start));
        start = end + 2;
        Op op;
        const std::string& w = f[0];
        if (w == "PageBreak") {
            op.kind = Op::PageBreak;
        } else if (w == "Font") {
            op.kind = Op::Font;
            op.faceRef = gdi::ResolveFace(f[1], f[2] == "1", false);
            op.face = op.faceRef.get();
            op.v[0] = num(f, 3);
        } else if (w == "Color") {
            op.kind = Op::Color;
            for (size_t i = 0; i < 3; ++i) op.v[i] = num(f, i + 1);
        } else if (w == "Text") {
            op.kind = Op::Text;
            op.text = tessera::UnescapeText(f[1]);
            op.v[0] = num(f, 2);
            op.v[1] = num(f, 3);
        } else if (w == "FillRect" || w == "Rect" || w == "Line" || w == "RoundRect" || w == "FillRoundRect") {
            op.kind = w == "FillRect" ? Op::FillRect
                      : w == "Rect"   ? Op::Rect
                      : w == "Line"   ? Op::Line
                      : w == "RoundRect" ? Op::RoundRect
                                         : Op::FillRoundRect;
            for (size_t i = 0; i + 1 < f.size() && i < op.v.size(); ++i) op.v[i] = num(f, i + 1);
        } else {
            continue;  // pictures and barcodes: not drawn here
        }
        ops.push_back(std::move(op));
    }
    return ops;
}

// Glyph indices and advances (in ems) per face, looked up once.
struct GlyphCache {
    struct Entry {
        unsigned long index = 0;
        double advance = -1;
    };
    // ASCII only: one table per face, found by a short linear search.
    std::vector<std::pair<const gdi::FaceInfo*, std::array<Entry, 128>>> faces;
    std::unordered_map<const gdi::FaceInfo*, cairo_scaled_font_t*> unitFonts;
    const gdi::FaceInfo* lastFace = nullptr;
    std::array<Entry, 128>* lastTable = nullptr;

    Entry Lookup(const gdi::FaceInfo* face, char32_t c) {
        if (face != lastFace) {
            lastTable = nullptr;
            for (auto& [f, t] : faces) {
                if (f == face) lastTable = &t;
            }
            if (lastTable == nullptr) lastTable = &faces.emplace_back(face, std::array<Entry, 128>{}).second;
            lastFace = face;
        }
        Entry& slot = (*lastTable)[c & 0x7f];
        if (slot.advance >= 0) return slot;
        cairo_scaled_font_t*& unit = unitFonts[face];
        if (unit == nullptr) {
            cairo_matrix_t m, ctm;
            cairo_matrix_init_identity(&m);
            cairo_matrix_init_identity(&ctm);
            cairo_font_options_t* o = cairo_font_options_create();
            unit = cairo_scaled_font_create(face->face, &m, &ctm, o);
            cairo_font_options_destroy(o);
        }
        FT_Face ft = cairo_ft_scaled_font_lock_face(unit);
        Entry e{FT_Get_Char_Index(ft, c), 0};
        FT_Fixed adv = 0;
        FT_Get_Advance(ft, static_cast<FT_UInt>(e.index), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv);
        e.advance = static_cast<double>(adv) / ft->units_per_EM;
        cairo_ft_scaled_font_unlock_face(unit);
        slot = e;
        return e;
    }
};

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    cairo_new_path(cr);
    auto corner = [&](double cx, double cy, double from, double to) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, to);
        cairo_restore(cr);
    };
    corner(x + w - rx, y + ry, -kPi / 2, 0);
    corner(x + w - rx, y + h - ry, 0, kPi / 2);
    corner(x + rx, y + h - ry, kPi / 2, kPi);
    corner(x + rx, y + ry, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void DrawDirect(const std::vector<Op>& ops, const fs::path& out, bool glyphs, GlyphCache& cache) {
    cairo_surface_t* surface = cairo_pdf_surface_create(out.c_str(), 612, 792);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 72, 72);
    const std::shared_ptr<const gdi::FaceInfo> arial = gdi::ResolveFace("Arial", false, false);
    const gdi::FaceInfo* face = arial.get();
    double em = 10.0 / 72;
    double rgb[3] = {0, 0, 0};
    std::vector<cairo_glyph_t> run;
    for (const Op& op : ops) {
        switch (op.kind) {
            case Op::PageBreak:
                cairo_show_page(cr);
                break;
            case Op::Font:
                face = op.face;
                em = op.v[0] / 72 / (face->ascent + face->descent);
                break;
            case Op::Color:
                for (int i = 0; i < 3; ++i) rgb[i] = op.v[i] / 255;
                break;
            case Op::Text: {
                cairo_set_source_rgb(cr, rgb[0], rgb[1], rgb[2]);
                const double baseline = op.v[1] - em * face->descent;
                if (!glyphs) {
                    cairo_set_font_face(cr, face->face);
                    cairo_set_font_size(cr, em);
                    cairo_move_to(cr, op.v[0], baseline);
                    cairo_show_text(cr, op.text.c_str());
                    break;
                }
                cairo_set_font_face(cr, face->face);
                cairo_set_font_size(cr, em);
                run.clear();
                double x = op.v[0];
                for (unsigned char c : op.text) {  // the invoice is ASCII
                    const GlyphCache::Entry e = cache.Lookup(face, c);
                    run.push_back({e.index, x, baseline});
                    x += e.advance * em;
                }
                cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
                break;
            }
            case Op::FillRect:
                cairo_rectangle(cr, op.v[0], op.v[1], op.v[2], op.v[3]);
                cairo_set_source_rgb(cr, op.v[4] / 255, op.v[5] / 255, op.v[6] / 255);
                cairo_fill(cr);
                break;
            case Op::Rect:
            case Op::Line:
                if (op.kind == Op::Rect) {
                    cairo_rectangle(cr, op.v[0], op.v[1], op.v[2], op.v[3]);
                } else {
                    cairo_move_to(cr, op.v[0], op.v[1]);
                    cairo_line_to(cr, op.v[2], op.v[3]);
                }
                cairo_set_source_rgb(cr, op.v[4] / 255, op.v[5] / 255, op.v[6] / 255);
                cairo_set_line_width(cr, std::max(op.v[7] * 72, 0.25) / 72);
                cairo_stroke(cr);
                break;
            case Op::RoundRect:
            case Op::FillRoundRect:
                RoundRectPath(cr, op.v[0], op.v[1], op.v[2], op.v[3], op.v[4], op.v[5]);
                cairo_set_source_rgb(cr, op.v[6] / 255, op.v[7] / 255, op.v[8] / 255);
                if (op.kind == Op::FillRoundRect) {
                    cairo_fill(cr);
                } else {
                    cairo_set_line_width(cr, std::max(op.v[9] * 72, 0.25) / 72);
                    cairo_stroke(cr);
                }
                break;
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

void BM_InvoiceDirectCairo(benchmark::State& state) {
    const bool glyphs = state.range(0) == 1;
    const std::vector<Op> ops = ParseReport();
    const fs::path out = BenchFolder() / (glyphs ? "direct-glyphs.pdf" : "direct-text.pdf");
    GlyphCache cache;
    cache.faces.reserve(16);
    for (auto _ : state) DrawDirect(ops, out, glyphs, cache);
    state.SetLabel(glyphs ? "cairo_show_glyphs, own layout" : "cairo_show_text");
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}
BENCHMARK(BM_InvoiceDirectCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// ---- ReportLab, timed by the script itself in processor seconds (without
// the interpreter's start), comparable with the CPU columns above.

int Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_InvoiceReportLab(benchmark::State& state) {
    const fs::path folder = BenchFolder();
    const fs::path report = folder / "invoice.txt";
    std::ofstream(report, std::ios::binary) << Report();
    const fs::path timing = folder / "reportlab-seconds.txt";
    for (auto _ : state) {
        if (Spawn({"/usr/bin/python3", std::string(TESSERA_SOURCE_DIR) + "/bench/invoice_reportlab.py", report.string(),
                   (folder / "reportlab.pdf").string(), timing.string()}) != 0) {
            state.SkipWithError("python3-reportlab is not available");
            return;
        }
        std::ifstream in(timing);
        double seconds = 0;
        in >> seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["pages/s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes"] = static_cast<double>(fs::file_size(folder / "reportlab.pdf"));
}
BENCHMARK(BM_InvoiceReportLab)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- Merging 100 three-page attachments.

constexpr int kAttachments = 100;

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
BENCHMARK(BM_Merge100AttachmentsTessera)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Merge100AttachmentsQpdf(benchmark::State& state) {
    std::vector<std::string> args{"qpdf", "--empty", "--pages"};
    for (const fs::path& file : AttachmentFiles()) args.push_back(file.string());
    args.push_back("--");
    args.push_back((BenchFolder() / "qpdf-merged.pdf").string());
    // The child's processor time, comparable with the control's CPU column.
    for (auto _ : state) {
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
BENCHMARK(BM_Merge100AttachmentsQpdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(BenchFolder(), ec);
    return 0;
}
