// The C interface (include/tessera/tessera.h): a host of the page control
// like the command line, which creates the control through the automation
// layer and shows nothing: boxes become the call's error, the print dialog
// is answered from the call's arguments.

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "hosts/cli/command_error.h"
#include "hosts/cli/finished_pdf.h"
#include "hosts/cli/page_ranges.h"
#include "pagecontrol/check/report_check.h"
#include "hosts/cli/report_source.h"
#include "hosts/library/library_call.h"
#include "hosts/library/library_error.h"
#include "include/tessera/tessera.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/regular_file.h"
#include "platform/internet/http_status.h"
#include "platform/printing/print_error.h"
#include "platform/printing/print_jobs.h"
#include "platform/printing/printers.h"
#include "platform/printing/scheduler.h"
#include "platform/settings/settings.h"
#include "utilcontrol/kvrutil_class.h"

namespace fs = std::filesystem;
using automation::AutomationError;

struct tessera_options {
    // In the order set; each was checked when it was set.
    std::vector<std::pair<std::string, std::string>> values;
};

struct tessera_doc {
    settings::Settings settings;
    std::string source;  // as titles and messages name it
    std::string url;     // empty for a report read here
    std::string text;    // the report read here
    fs::path folder;     // where its local pictures may lie; empty: nowhere
    std::shared_ptr<automation::Dispatch> object;
    tessera::TesseraCtrl* control = nullptr;
    int controlDpi = 0;  // the resolution of the control's screen
};

namespace {

constexpr int kMostCopies = 32767;
// The library's name for a report handed over as text.
constexpr const char* kTextSource = "(text)";

void SetError(tessera_error** err, const AutomationError& error, const tessera_doc* doc) {
    if (err != nullptr) *err = library::NewError(error, doc != nullptr ? doc->control : nullptr);
}

// Runs one call: its failures become *err and -1, never an exception across
// the C boundary.
template <class Body>
int Guarded(tessera_error** err, const tessera_doc* doc, Body&& body) {
    if (err != nullptr) *err = nullptr;
    try {
        body();
        return 0;
    } catch (const AutomationError& e) {
        SetError(err, e, doc);
    } catch (const cli::CommandError& e) {
        SetError(err, AutomationError(5, e.what()), doc);
    } catch (const std::bad_alloc&) {
        SetError(err, AutomationError::OutOfMemory(), doc);
    } catch (const std::exception& e) {
        SetError(err, AutomationError(51, std::string("Internal error: ") + e.what()), doc);
    }
    return -1;
}

void Require(bool condition, const char* what) {
    if (!condition) throw AutomationError(5, std::string("Invalid procedure call or argument: ") + what);
}

// The control of the document closed last, kept for the next one opened at
// the same screen resolution: setting up a new control (its screen's pixels
// above all) costs about as much as drawing a small document. One at most,
// of a screen up to kMostKeptDpi, so what it holds stays small. Used under
// the call lock.
constexpr int kMostKeptDpi = 192;
struct KeptControl {
    std::shared_ptr<automation::Dispatch> object;
    int dpi = 0;
};
KeptControl& Kept() {
    // Never destroyed: at exit the caches a control's destructor reaches may be gone.
    static KeptControl* const kept = new KeptControl;
    return *kept;
}

// Keeps the control of a document being closed, unless its last call
// failed (it may have stopped part-way) or its screen is a large one.
void KeepControl(tessera_doc& doc) noexcept {
    if (doc.control == nullptr || doc.controlDpi > kMostKeptDpi || doc.control->LastFailure().Failed()) return;
    try {
        doc.control->LoadReportText({});  // the closed report is not held on to
        Kept() = {std::move(doc.object), doc.controlDpi};
    } catch (...) {
        // Not kept, then: the next document gets a new control.
    }
}

// A control with the document's report, at the screen resolution in force:
// the kept one, put back to a new control's drawing state, or a new one.
void MakeControl(tessera_doc& doc) {
    doc.object.reset();
    doc.control = nullptr;
    const int dpi = settings::Current().screenDpi;
    KeptControl& kept = Kept();
    const bool reused = kept.object != nullptr && kept.dpi == dpi;
    std::shared_ptr<automation::Dispatch> object =
        reused ? std::exchange(kept.object, nullptr) : automation::CreateObject(tessera::kTesseraCtrlProgId);
    auto* control = dynamic_cast<tessera::TesseraCtrl*>(object.get());
    if (control == nullptr) throw AutomationError::NotSupported();
    if (reused) control->ResetDrawingState();
    doc.object = std::move(object);
    doc.control = control;
    doc.controlDpi = dpi;
    // Nothing the library makes is handed to a viewer.
    control->SetIsFission(1);
    if (doc.url.empty()) {
        control->LoadReportText(doc.text, doc.folder);
        return;
    }
    control->GetURLData(doc.url);
    if (const int32_t status = control->GetHttpStatus(); internet::IsFailureStatus(status)) {
        throw internet::ReportAnswerError(doc.url, status);
    }
}

// Opens the document `doc` describes (its source filled in); a file's text
// is read here, under the document's own report size bound.
int Open(std::unique_ptr<tessera_doc> doc, const tessera_options* options, tessera_doc** out, tessera_error** err,
         const std::string* fileToRead = nullptr) {
    if (out != nullptr) *out = nullptr;
    return Guarded(err, nullptr, [&] {
        Require(out != nullptr, "doc is NULL");
        library::LibraryCall base(nullptr);
        doc->settings = settings::Current();
        if (options != nullptr) {
            for (const auto& [name, value] : options->values) settings::SetIn(doc->settings, name, value);
        }
        library::LibraryCall call(&doc->settings);
        const int64_t most = doc->settings.maxReportBytes;
        if (fileToRead != nullptr) {
            doc->text = files::ReadRegularFile(*fileToRead, most, "TESSERA_MAX_REPORT_BYTES");
        } else if (static_cast<int64_t>(doc->text.size()) > most) {
            throw AutomationError(7, "Out of memory: the report holds more than " + std::to_string(most) +
                                         " bytes (TESSERA_MAX_REPORT_BYTES)");
        }
        MakeControl(*doc);
        *out = doc.release();
    });
}

// Hands a file to the caller's writer in pieces.
void Stream(const fs::path& file, tessera_write_fn out, void* user) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw AutomationError::PathFileAccess();
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (got > 0 && out(user, buffer.data(), got) != 0) throw AutomationError::PathFileAccess();
    }
    if (in.bad()) throw AutomationError::PathFileAccess();
}

// The first "Error" box of a call fails it.
void FailOnBox(const library::LibraryCall& call) {
    if (!call.ErrorBoxes().empty()) throw library::ErrorOfBox(call.ErrorBoxes().front());
}

}  // namespace

extern "C" {

tessera_options* tessera_options_new(void) { return new (std::nothrow) tessera_options; }

void tessera_options_free(tessera_options* options) { delete options; }

int tessera_options_set(tessera_options* options, const char* setting, const char* value, tessera_error** err) {
    return Guarded(err, nullptr, [&] {
        Require(options != nullptr && setting != nullptr && value != nullptr, "options, setting or value is NULL");
        // Checked now, against the defaults, so the caller learns of a bad value where it is set.
        settings::Settings scratch;
        settings::SetIn(scratch, setting, value);
        options->values.emplace_back(setting, value);
    });
}

int tessera_open_text(const char* text, size_t size, const char* base_dir, const tessera_options* options,
                      tessera_doc** doc, tessera_error** err) {
    auto made = std::unique_ptr<tessera_doc>(new (std::nothrow) tessera_doc);
    if (Guarded(err, nullptr, [&] {
            Require(made != nullptr && (text != nullptr || size == 0), "text is NULL");
            made->source = kTextSource;
            made->text.assign(text != nullptr ? text : "", size);
            if (base_dir != nullptr) made->folder = fs::absolute(base_dir);
        }) != 0) {
        return -1;
    }
    return Open(std::move(made), options, doc, err);
}

int tessera_open_file(const char* path, const tessera_options* options, tessera_doc** doc, tessera_error** err) {
    auto made = std::unique_ptr<tessera_doc>(new (std::nothrow) tessera_doc);
    std::string file;
    if (Guarded(err, nullptr, [&] {
            Require(made != nullptr && path != nullptr, "path is NULL");
            file = path;
            made->source = file;
            // Its pictures may lie beside it.
            made->folder = fs::absolute(file).parent_path();
        }) != 0) {
        return -1;
    }
    return Open(std::move(made), options, doc, err, &file);
}

int tessera_open_url(const char* url, const tessera_options* options, tessera_doc** doc, tessera_error** err) {
    auto made = std::unique_ptr<tessera_doc>(new (std::nothrow) tessera_doc);
    if (Guarded(err, nullptr, [&] {
            Require(made != nullptr && url != nullptr, "url is NULL");
            Require(cli::IsUrl(url), "the URL must begin with http:// or https://");
            made->url = url;
            made->source = url;
        }) != 0) {
        return -1;
    }
    return Open(std::move(made), options, doc, err);
}

void tessera_close(tessera_doc* doc) {
    if (doc == nullptr) return;
    try {
        library::LibraryCall call(nullptr);
        KeepControl(*doc);
        delete doc;
    } catch (...) {
        // Not reached: the set-up that can fail succeeded when doc was
        // opened. Were it reached, leaking beats freeing without the lock.
    }
}

int tessera_page_count(tessera_doc* doc) {
    int count = -1;
    Guarded(nullptr, doc, [&] {
        Require(doc != nullptr, "doc is NULL");
        library::LibraryCall call(&doc->settings);
        count = doc->control->NumberOfPages();
    });
    return count;
}

int tessera_render_png(tessera_doc* doc, int page, int dpi, tessera_write_fn out, void* user, tessera_error** err) {
    return Guarded(err, doc, [&] {
        Require(doc != nullptr && out != nullptr, "doc or out is NULL");
        library::LibraryCall call(&doc->settings);
        if (dpi != 0) settings::Set("TESSERA_SCREEN_DPI", std::to_string(dpi), "dpi");
        if (const int wanted = settings::Current().screenDpi; wanted != doc->controlDpi) {
            // The screen takes the resolution; the report stays loaded (a URL is not fetched again).
            doc->control->SetScreenDpi(wanted);
            doc->controlDpi = wanted;
        }
        const int32_t count = doc->control->NumberOfPages();
        // A report of no page still shows its blank first page.
        if (page < 1 || page > std::max(count, 1)) {
            throw AutomationError(9, "Subscript out of range: " + cli::NoSuchPage(page, count));
        }
        doc->control->DrawPage(static_cast<int16_t>(page));
        FailOnBox(call);
        const bool written = doc->control->Screen().WritePng(
            [&](const unsigned char* data, size_t size) { return out(user, data, size) == 0; });
        if (!written) throw AutomationError::PathFileAccess();
    });
}

int tessera_pdf(tessera_doc* doc, const tessera_pdf_options* options, tessera_write_fn out, void* user,
                tessera_error** err) {
    return Guarded(err, doc, [&] {
        Require(doc != nullptr && out != nullptr, "doc or out is NULL");
        const tessera_pdf_options none{};
        const tessera_pdf_options& chosen = options != nullptr ? *options : none;
        library::LibraryCall call(&doc->settings);
        if (chosen.paper != nullptr) settings::Set("TESSERA_PDF_PAPER", chosen.paper, "paper");
        tessera::TesseraCtrl& control = *doc->control;
        std::vector<int32_t> pages;
        if (chosen.pages != nullptr) {
            const auto ranges = cli::ParsePageRanges(chosen.pages);
            Require(ranges.has_value(), "pages is not a list of pages such as 1-3,7");
            pages = cli::ResolvePageRanges(*ranges, control.NumberOfPages(), doc->source);
        }
        control.SetPageSelection(std::move(pages));
        const std::string title = chosen.title != nullptr ? chosen.title
                                  : doc->source == kTextSource ? std::string()
                                                               : cli::SourceTitle(doc->source);
        const std::string author = chosen.author != nullptr ? chosen.author : "";
        control.SetDocumentInfo(title, author);
        // A "ToPDF" report from a URL was made while it was loaded.
        if (!control.LoadedAsPDF()) control.MakePDF();
        FailOnBox(call);
        const cli::FinishedPdf finished = cli::FinishPdf(control, title, author);
        if (finished.file.empty()) throw AutomationError(75, "Path/File access error: " + finished.problem);
        Stream(finished.file, out, user);
    });
}

int tessera_print(tessera_doc* doc, const char* queue, int copies, const char* const* options, char** job_id,
                  tessera_error** err) {
    if (job_id != nullptr) *job_id = nullptr;
    return Guarded(err, doc, [&] {
        Require(doc != nullptr && job_id != nullptr, "doc or job_id is NULL");
        Require(copies >= 1 && copies <= kMostCopies, "copies must be 1 to 32767");
        std::vector<std::string> jobOptions;
        for (const char* const* option = options; option != nullptr && *option != nullptr; ++option) {
            jobOptions.emplace_back(*option);
        }
        library::LibraryCall call(&doc->settings);
        printing::ClearLastPrintError();
        const std::string name = queue != nullptr ? queue : printing::DefaultPrinterName();
        if (!name.empty()) {
            call.AnswerPrintDialog(printing::PrintDialogChoice{name, copies});
        } else if (printing::SchedulerUnreachable()) {
            printing::SetLastPrintError(printing::UnreachableScheduler());
        } else {
            printing::SetLastPrintError("there is no default printer; name a queue");
        }
        tessera::TesseraCtrl& control = *doc->control;
        control.SetPageSelection({});
        control.SetPrintJob(doc->source == kTextSource ? std::string() : cli::SourceTitle(doc->source),
                            std::move(jobOptions));
        const std::optional<printing::JobReference> before = printing::LastHandedOverJob();
        control.PrintPages();
        FailOnBox(call);
        const std::optional<printing::JobReference> job = printing::LastHandedOverJob();
        if (control.GetCompletedPrinting() != 1 || !job ||
            (before && before->id == job->id && before->queue == job->queue)) {
            const tessera::ReportFailure& failure = control.LastFailure();
            if (failure.line >= 0) throw AutomationError(failure.number, failure.description);
            const std::string why = printing::LastPrintError();
            throw AutomationError(482, "Printer error" + (why.empty() ? std::string() : ": " + why));
        }
        const std::string id = job->queue + "-" + std::to_string(job->id);
        *job_id = static_cast<char*>(std::malloc(id.size() + 1));
        if (*job_id == nullptr) throw std::bad_alloc();
        std::memcpy(*job_id, id.c_str(), id.size() + 1);
    });
}

int tessera_check(tessera_doc* doc, tessera_finding** findings, size_t* count, tessera_error** err) {
    if (findings != nullptr) *findings = nullptr;
    if (count != nullptr) *count = 0;
    return Guarded(err, doc, [&] {
        Require(doc != nullptr && findings != nullptr && count != nullptr, "doc, findings or count is NULL");
        library::LibraryCall call(&doc->settings);
        std::string text = doc->text;
        fs::path folder;
        if (!doc->url.empty()) {
            std::shared_ptr<automation::Dispatch> util = automation::CreateObject(kvrutil::kControlClassName);
            text = util->InvokeByName("DownloadURLAsString",
                                      {automation::Variant(doc->url), automation::Variant(std::string())})
                       .ToString();
        } else if (!doc->folder.empty()) {
            folder = doc->folder;
        }
        const tessera::CheckResult result = tessera::CheckReportText(std::move(text), folder);
        // One block: the array, then the texts it points to.
        size_t bytes = result.findings.size() * sizeof(tessera_finding);
        for (const tessera::Finding& f : result.findings) bytes += f.message.size() + 1;
        auto* block = static_cast<char*>(std::malloc(bytes == 0 ? 1 : bytes));
        if (block == nullptr) throw std::bad_alloc();
        auto* entries = reinterpret_cast<tessera_finding*>(block);
        char* texts = block + result.findings.size() * sizeof(tessera_finding);
        for (size_t i = 0; i < result.findings.size(); ++i) {
            const tessera::Finding& f = result.findings[i];
            std::memcpy(texts, f.message.c_str(), f.message.size() + 1);
            entries[i] = tessera_finding{static_cast<int>(f.line), f.error ? 1 : 0, texts};
            texts += f.message.size() + 1;
        }
        *findings = entries;
        *count = result.findings.size();
    });
}

void tessera_free(void* p) { std::free(p); }

const char* tessera_version(void) { return TESSERA_VERSION; }

}  // extern "C"
