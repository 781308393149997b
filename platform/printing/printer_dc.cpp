#include "platform/printing/printer_dc.h"


#include "platform/printing/cups_destination.h"
#include "platform/printing/cups_library.h"
#include "platform/printing/print_error.h"
#include "platform/printing/print_jobs.h"
#include "platform/printing/scheduler.h"

namespace printing {
namespace {

// Bytes a document may write before its job starts: only its header comes
// that early, so this is never reached in ordinary use.
constexpr size_t kMostEarlyBytes = 1 << 20;
// Job options a user may give; far more than any queue understands.
constexpr size_t kMostOptions = 100;
constexpr size_t kLongestOption = 4096;

}  // namespace

std::shared_ptr<PrinterDC> PrinterDC::Create(const std::string& printerName, const DevMode& devMode) {
    auto destination = detail::CupsDestination::Connect(printerName);
    if (!destination) return nullptr;
    std::shared_ptr<PrinterDC> printer(new PrinterDC);
    printer->m_destination = std::move(destination);
    printer->m_devMode = devMode;
    PrinterDC* self = printer.get();
    printer->m_dc = gdi::DeviceContext::CreateDocumentStream(
        [self](const unsigned char* data, size_t length) { return self->Write(data, length); }, devMode.dpiX,
        devMode.dpiY, devMode.pageWidthInches, devMode.pageHeightInches);
    if (!printer->m_dc) {
        SetLastPrintError("cairo cannot make a page of the printer's size", kCairoOrigin);
        return nullptr;
    }
    return printer;
}

PrinterDC::~PrinterDC() {
    if (!m_ended) Abort();
    m_dc.reset();  // finishes the document into nothing: m_stopped holds it back
}

bool PrinterDC::Write(const unsigned char* data, size_t length) {
    if (m_stopped) return true;  // an abandoned document is thrown away quietly
    if (!m_sending) {
        if (m_early.size() + length > kMostEarlyBytes) return false;
        m_early.insert(m_early.end(), data, data + length);
        return true;
    }
    if (Cups().cupsWriteRequestData(m_destination->Http(), reinterpret_cast<const char*>(data), length) !=
        HTTP_STATUS_CONTINUE) {
        return Fail("sending the document");
    }
    return true;
}

bool PrinterDC::Fail(const std::string& what) {
    if (LastPrintError().empty()) SetLastPrintError(what + " failed: CUPS says " + Cups().cupsLastErrorString());
    return false;
}

bool PrinterDC::FailDrawing(const std::string& what) {
    // A document that could not be sent fails in cairo too; the scheduler's
    // reason, set first, is the one that counts.
    if (LastPrintError().empty()) SetLastPrintError(what + " failed: cairo says " + m_dc->DrawingFailure(), kCairoOrigin);
    return false;
}

bool PrinterDC::AddJobOption(const std::string& text) {
    if (m_jobId != 0 || text.size() > kLongestOption || text.find('\0') != std::string::npos) return false;
    cups_option_t* parsed = nullptr;
    const int count = Cups().cupsParseOptions(text.c_str(), 0, &parsed);
    const bool ok = count > 0 && m_options.size() + static_cast<size_t>(count) <= kMostOptions;
    for (int i = 0; ok && i < count; ++i) m_options.emplace_back(parsed[i].name, parsed[i].value);
    Cups().cupsFreeOptions(count, parsed);
    return ok;
}

bool PrinterDC::StartDoc(const std::string& docName) {
    if (m_docStarted || m_stopped) return false;
    m_docStarted = true;
    m_docName = docName;
    return true;
}

bool PrinterDC::BeginJob() {
    if (m_jobId != 0 || m_stopped || !m_docStarted) return false;
    const std::string& docName = m_docName;
    detail::CupsDestination& d = *m_destination;
    cups_option_t* options = nullptr;
    int count = 0;
    for (const auto& [name, value] : m_options) {
        count = Cups().cupsAddOption(name.c_str(), value.c_str(), count, &options);
    }
    count = Cups().cupsAddIntegerOption("copies", m_devMode.copies, count, &options);
    const ipp_status_t status =
        Cups().cupsCreateDestJob(d.Http(), d.Dest(), d.Info(), &m_jobId, docName.c_str(), count, options);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || m_jobId == 0) {
        Cups().cupsFreeOptions(count, options);
        m_jobId = 0;
        return Fail("creating the print job");
    }
    const http_status_t started = Cups().cupsStartDestDocument(d.Http(), d.Dest(), d.Info(), m_jobId, docName.c_str(),
                                                        CUPS_FORMAT_PDF, count, options, 1);
    Cups().cupsFreeOptions(count, options);
    if (started != HTTP_STATUS_CONTINUE) {
        Fail("starting the document");
        Abort();
        return false;
    }
    m_sending = true;
    JobBegun({CurrentScheduler(), d.Dest()->name, m_jobId});
    std::vector<unsigned char> early = std::move(m_early);
    return early.empty() || Write(early.data(), early.size());
}

// The job starts with its first page, so a document of no page never
// reaches the scheduler (cairo would make it one blank sheet).
bool PrinterDC::StartPage() {
    if (m_jobId == 0 && !m_stopped) return BeginJob();
    return m_sending && !m_stopped;
}

bool PrinterDC::EndPage() {
    if (m_jobId == 0 && !StartPage()) return false;
    if (!m_sending || m_stopped) return false;
    if (!m_dc->EndPage()) return FailDrawing("drawing the page");
    ++m_pagesEnded;
    return true;
}

bool PrinterDC::EndDoc() {
    if (m_pagesEnded == 0 && m_docStarted && !m_stopped) {
        // No page: nothing to print. A job begun for a page that never ended is cancelled.
        if (m_jobId != 0) Abort();
        m_ended = true;
        return true;
    }
    if (!m_sending || m_stopped) return false;
    if (!m_dc->EndDoc()) {
        FailDrawing("finishing the document");
        Abort();
        return false;
    }
    m_sending = false;
    detail::CupsDestination& d = *m_destination;
    if (Cups().cupsFinishDestDocument(d.Http(), d.Dest(), d.Info()) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        Fail("handing the job to the printer");
        m_stopped = true;
        // The scheduler may hold a job it could not take whole: do not leave it.
        if (d.Reconnect()) Cups().cupsCancelDestJob(d.Http(), d.Dest(), m_jobId);
        JobEnded(m_jobId, false);
        return false;
    }
    m_ended = true;
    JobEnded(m_jobId, true);
    return true;
}

void PrinterDC::Abort() {
    if (m_stopped) return;
    m_stopped = true;
    if (m_jobId == 0) return;
    detail::CupsDestination& d = *m_destination;
    // A document request may be half sent: only a new connection can cancel.
    m_sending = false;
    if (d.Reconnect()) Cups().cupsCancelDestJob(d.Http(), d.Dest(), m_jobId);
    JobEnded(m_jobId, false);
}

}  // namespace printing
