// The C interface (include/tessera/tessera.h): a host of the page control
// like the command line, which creates the control through the automation
// layer and shows nothing: a failure the control records becomes the call's
// error, the print dialog is answered from the call's arguments.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "hosts/common/command_error.h"
#include "hosts/common/finished_pdf.h"
#include "hosts/common/page_ranges.h"
#include "hosts/common/report_source.h"
#include "hosts/library/library_call.h"
#include "hosts/library/library_error.h"
#include "include/tessera/tessera.h"
#include "pagecontrol/check/report_check.h"
#include "pagecontrol/document/page_reader.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/contained_path.h"
#include "platform/files/regular_file.h"
#include "platform/internet/web_url.h"
#include "platform/printing/print_error.h"
#include "platform/printing/print_jobs.h"
#include "platform/printing/printers.h"
#include "platform/printing/scheduler.h"
#include "platform/settings/settings.h"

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
    int64_t failuresBefore = 0;  // the control's FailureCount when the call began
};

namespace {

constexpr int kMostCopies = 32767;
// The library's name for a report handed over as text.
constexpr const char* kTextSource = "(text)";

// The documents open now, by address. Read and changed under the call lock.
std::unordered_set<const tessera_doc*>& OpenDocuments() {
    static auto* const open = new std::unordered_set<const tessera_doc*>;
    return *open;
}

// Documents closed from inside a writer callback: closed by the thread that
// made the call, once that call has returned.
thread_local std::vector<tessera_doc*> t_closeAfterCall;

void CloseNow(tessera_doc* doc) noexcept;

// A call's error, made while the call still held the lock (its report line
// is read from the document's control).
struct MadeError {
    tessera_error* error;
};

// Runs one call: its failures become *err and -1, never an exception across
// the C boundary.
template <class Body>
int Guarded(tessera_error** err, Body&& body) {
    if (err != nullptr) *err = nullptr;
    tessera_error* error = nullptr;
    bool failed = true;
    try {
        body();
        failed = false;
    } catch (const MadeError& made) {
        error = made.error;
    } catch (const AutomationError& e) {
        error = library::NewError(e, nullptr, {});
    } catch (const cli::CommandError& e) {
        error = library::NewError(AutomationError(5, e.what()), nullptr, {});
    } catch (const std::bad_alloc&) {
        error = library::NewError(AutomationError::OutOfMemory(), nullptr, {});
    } catch (const std::exception& e) {
        error = library::NewError(AutomationError(51, std::string("Internal error: ") + e.what()), nullptr, {});
    }
    // A document its writer closed goes once the call is over.
    if (!library::InCall()) {
        while (!t_closeAfterCall.empty()) {
            tessera_doc* doc = t_closeAfterCall.back();
            t_closeAfterCall.pop_back();
            CloseNow(doc);
        }
    }
    // error is NULL when memory ran out making it.
    if (err != nullptr) {
        *err = error;
    } else {
        tessera_error_free(error);
    }
    return failed ? -1 : 0;
}

void Require(bool condition, const std::string& what) {
    if (!condition) throw AutomationError(5, "Invalid procedure call or argument: " + what);
}

// Begins a call on doc, which must be open (tessera_close may have won the
// race for the lock): its settings are in force until the call ends.
void Enter(library::LibraryCall& call, tessera_doc* doc) {
    Require(OpenDocuments().contains(doc), "the document is closed");
    call.PutInForce(doc->settings);
}

// How a call stopped by its writer fails: the library's own memory writer
// stops only when memory runs out.
AutomationError WriterStopped(tessera_write_fn out) {
    if (out == tessera_write_memory) return AutomationError::OutOfMemory();
    return AutomationError(75, "Path/File access error: the writer stopped the call");
}

// The failure the control recorded during the call on doc, if it recorded one.
const tessera::ReportFailure* RecordedFailure(const tessera_doc& doc) {
    if (doc.control == nullptr || doc.control->FailureCount() == doc.failuresBefore) return nullptr;
    return &doc.control->LastFailure();
}

// A call fails where the command line fails: on a failure the control
// recorded, also one its run went on after (an attachment skipped).
void FailIfRecorded(const tessera_doc& doc) {
    if (const tessera::ReportFailure* failure = RecordedFailure(doc)) throw tessera::ReportError(*failure);
}

// Runs body(call) as a call on doc: under the lock, doc open, its settings
// in force; a failure the control recorded is read before the lock is given
// back.
template <class Body>
int OnDocument(tessera_error** err, tessera_doc* doc, Body&& body) {
    return Guarded(err, [&] {
        Require(doc != nullptr, "doc is NULL");
        library::LibraryCall call;
        Enter(call, doc);
        doc->failuresBefore = doc->control->FailureCount();
        try {
            body(call);
        } catch (const AutomationError& e) {
            throw MadeError{library::NewError(e, RecordedFailure(*doc), doc->source)};
        }
    });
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
    // As the command line loads it: nothing is drawn or made yet, and the
    // server's error page is no report.
    cli::LoadSource(*control, doc.url);
}

// Opens the document `doc` describes (its source filled in); a file's text
// is read here, under the document's own report size bound.
int Open(std::unique_ptr<tessera_doc> doc, const tessera_options* options, tessera_doc** out, tessera_error** err,
         const std::string* fileToRead = nullptr) {
    if (out != nullptr) *out = nullptr;
    return Guarded(err, [&] {
        Require(out != nullptr, "doc is NULL");
        library::LibraryCall call;
        doc->settings = settings::Current();
        if (options != nullptr) {
            for (const auto& [name, value] : options->values) settings::SetIn(doc->settings, name, value);
        }
        call.PutInForce(doc->settings);
        const int64_t most = doc->settings.maxReportBytes;
        if (fileToRead != nullptr) {
            try {
                doc->text = files::ReadRegularFile(*fileToRead, most, "TESSERA_MAX_REPORT_BYTES");
            } catch (const AutomationError& e) {
                // The other failures name the file already.
                if (e.Number() != AutomationError::FileNotFound().Number()) throw;
                throw AutomationError(e.Number(), e.Description() + ": " + *fileToRead);
            }
        } else if (static_cast<int64_t>(doc->text.size()) > most) {
            throw AutomationError(7, "Out of memory: the report holds more than " + std::to_string(most) +
                                         " bytes (TESSERA_MAX_REPORT_BYTES)");
        }
        try {
            MakeControl(*doc);
        } catch (const AutomationError& e) {
            // A load's failure at a line (the page limit) keeps its line.
            throw MadeError{library::NewError(e, nullptr, doc->source)};
        }
        OpenDocuments().insert(doc.get());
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
        if (got > 0 && out(user, buffer.data(), got) != 0) throw WriterStopped(out);
    }
    if (in.bad()) throw AutomationError::PathFileAccess();
}

void CloseNow(tessera_doc* doc) noexcept {
    try {
        library::LibraryCall call;
        // Closed already (a second close, or one deferred twice): nothing to free.
        if (OpenDocuments().erase(doc) == 0) return;
        KeepControl(*doc);
        delete doc;
    } catch (...) {
        // Not reached: the set-up that can fail succeeded when doc was
        // opened. Were it reached, leaking beats freeing without the lock.
    }
}

}  // namespace

extern "C" {

tessera_options* tessera_options_new(void) { return new (std::nothrow) tessera_options; }

void tessera_options_free(tessera_options* options) { delete options; }

int tessera_options_set(tessera_options* options, const char* setting, const char* value, tessera_error** err) {
    return Guarded(err, [&] {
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
    if (Guarded(err, [&] {
            Require(made != nullptr && (text != nullptr || size == 0), "text is NULL");
            made->source = kTextSource;
            made->text.assign(text != nullptr ? text : "", size);
            if (base_dir != nullptr) {
                std::string why;
                const std::optional<fs::path> folder = files::NamedFolder(base_dir, why);
                if (!folder) throw AutomationError(76, "Path not found: base_dir " + std::string(base_dir) + ": " + why);
                made->folder = *folder;
            }
        }) != 0) {
        return -1;
    }
    return Open(std::move(made), options, doc, err);
}

int tessera_open_file(const char* path, const tessera_options* options, tessera_doc** doc, tessera_error** err) {
    auto made = std::unique_ptr<tessera_doc>(new (std::nothrow) tessera_doc);
    std::string file;
    if (Guarded(err, [&] {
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
    if (Guarded(err, [&] {
            Require(made != nullptr && url != nullptr, "url is NULL");
            Require(internet::IsWebUrl(url), "the URL must begin with http:// or https://");
            made->url = url;
            made->source = url;
        }) != 0) {
        return -1;
    }
    return Open(std::move(made), options, doc, err);
}

void tessera_close(tessera_doc* doc) {
    if (doc == nullptr) return;
    if (library::InCall()) {
        // From a writer callback: the call it interrupts may be on doc.
        t_closeAfterCall.push_back(doc);
        return;
    }
    CloseNow(doc);
}

int tessera_page_count(tessera_doc* doc) {
    int count = -1;
    OnDocument(nullptr, doc, [&](library::LibraryCall&) { count = doc->control->NumberOfPages(); });
    return count;
}

int tessera_render_png(tessera_doc* doc, int page, int dpi, tessera_write_fn out, void* user, tessera_error** err) {
    return OnDocument(err, doc, [&](library::LibraryCall&) {
        Require(out != nullptr, "out is NULL");
        if (dpi != 0) settings::Set("TESSERA_SCREEN_DPI", std::to_string(dpi), "dpi");
        if (const int wanted = settings::Current().screenDpi; wanted != doc->controlDpi) {
            // The screen takes the resolution; the report stays loaded (a URL
            // is not fetched again) and only the page asked for is drawn.
            doc->control->SetScreenDpi(wanted, false);
            doc->controlDpi = wanted;
        }
        const int32_t count = doc->control->NumberOfPages();
        // A report of no page still shows its blank first page.
        if (page < 1 || page > std::max(count, 1)) {
            throw AutomationError(9, "Subscript out of range: " + cli::NoSuchPage(page, count));
        }
        doc->control->DrawPage(static_cast<int16_t>(page));
        FailIfRecorded(*doc);
        bool stopped = false;
        const bool written = doc->control->Screen().WritePng([&](const unsigned char* data, size_t size) {
            stopped = out(user, data, size) != 0;
            return !stopped;
        });
        if (stopped) throw WriterStopped(out);
        if (!written) throw AutomationError::PathFileAccess();
    });
}

int tessera_pdf(tessera_doc* doc, const tessera_pdf_options* options, tessera_write_fn out, void* user,
                tessera_error** err) {
    return OnDocument(err, doc, [&](library::LibraryCall&) {
        Require(out != nullptr, "out is NULL");
        const tessera_pdf_options none{};
        const tessera_pdf_options& chosen = options != nullptr ? *options : none;
        if (chosen.paper != nullptr) settings::Set("TESSERA_PDF_PAPER", chosen.paper, "paper");
        tessera::TesseraCtrl& control = *doc->control;
        std::vector<int32_t> pages;
        if (chosen.pages != nullptr) {
            const auto ranges = cli::ParsePageRanges(chosen.pages);
            Require(ranges.has_value(), "pages is not a list of pages such as 1-3,7");
            pages = cli::ResolvePageRanges(*ranges, control.NumberOfPages(), "pages");
        }
        control.SetPageSelection(std::move(pages));
        const std::string title = chosen.title != nullptr ? chosen.title
                                  : doc->source == kTextSource ? std::string()
                                                               : cli::SourceTitle(doc->source);
        const std::string author = chosen.author != nullptr ? chosen.author : "";
        control.SetDocumentInfo(title, author);
        control.MakePDF();
        FailIfRecorded(*doc);
        const cli::FinishedPdf finished = cli::FinishPdf(control, title, author);
        if (finished.file.empty()) throw AutomationError(75, "Path/File access error: " + finished.problem);
        Stream(finished.file, out, user);
    });
}

int tessera_print(tessera_doc* doc, const char* queue, int copies, const char* const* options, char** job_id,
                  tessera_error** err) {
    if (job_id != nullptr) *job_id = nullptr;
    return OnDocument(err, doc, [&](library::LibraryCall& call) {
        Require(job_id != nullptr, "job_id is NULL");
        Require(copies >= 1 && copies <= kMostCopies, "copies must be 1 to 32767");
        std::vector<std::string> jobOptions;
        for (const char* const* option = options; option != nullptr && *option != nullptr; ++option) {
            jobOptions.emplace_back(*option);
        }
        const std::string name = queue != nullptr ? queue : printing::DefaultPrinterName();
        if (name.empty()) {
            throw AutomationError(482, std::string("Printer error: ") +
                                           (printing::SchedulerUnreachable() ? printing::UnreachableScheduler()
                                                                            : "there is no default printer; name a queue"));
        }
        call.AnswerPrintDialog(printing::PrintDialogChoice{name, copies});
        tessera::TesseraCtrl& control = *doc->control;
        control.SetPageSelection({});
        control.SetPrintJob(doc->source == kTextSource ? std::string() : cli::SourceTitle(doc->source),
                            std::move(jobOptions));
        const std::optional<printing::JobReference> before = printing::LastHandedOverJob();
        control.PrintPages();
        const std::optional<printing::JobReference> job = printing::LastHandedOverJob();
        if (control.GetCompletedPrinting() != 1 || !job ||
            (before && before->id == job->id && before->queue == job->queue)) {
            // A line that failed fails the call with its words; the
            // scheduler's refusals are the printer's error.
            const tessera::ReportFailure* failure = RecordedFailure(*doc);
            if (failure != nullptr && failure->line >= 0) throw tessera::ReportError(*failure);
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
    return OnDocument(err, doc, [&](library::LibraryCall&) {
        Require(findings != nullptr && count != nullptr, "findings or count is NULL");
        // The text the document draws, as it was loaded: never fetched again.
        const std::shared_ptr<const tessera::PageReader> report = doc->control->LoadedReport();
        const tessera::CheckResult result = tessera::CheckReport(*report, doc->control->ReportFolder());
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

int tessera_write_memory(void* user, const void* data, size_t size) {
    auto* memory = static_cast<tessera_memory*>(user);
    if (memory == nullptr || (size > 0 && data == nullptr)) return 1;
    if (size > memory->capacity - memory->size) {
        if (size > SIZE_MAX / 2 - memory->size) return 1;
        // Doubling: a long output costs a few copies, not one per piece.
        const size_t capacity = std::max(2 * memory->capacity, memory->size + size);
        void* grown = std::realloc(memory->data, capacity);
        if (grown == nullptr) return 1;
        memory->data = grown;
        memory->capacity = capacity;
    }
    if (size > 0) std::memcpy(static_cast<char*>(memory->data) + memory->size, data, size);
    memory->size += size;
    return 0;
}

const char* tessera_version(void) { return TESSERA_VERSION; }

}  // extern "C"
