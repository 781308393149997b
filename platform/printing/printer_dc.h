#pragma once
// A printer device context: drawing at the queue's resolution on pages of
// its default media, into a PDF document that goes to the scheduler as one
// job while the pages are drawn. Nothing reaches the printer unless the
// document ends cleanly: a context released in the middle of a document, or
// aborted, cancels its job.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/printing/printer.h"

namespace printing {

namespace detail {
class CupsDestination;
}

class PrinterDC : public std::enable_shared_from_this<PrinterDC> {
public:
    // Null when the queue cannot be reached (LastPrintError says why).
    static std::shared_ptr<PrinterDC> Create(const std::string& printerName, const DevMode& devMode);
    ~PrinterDC();
    PrinterDC(const PrinterDC&) = delete;
    PrinterDC& operator=(const PrinterDC&) = delete;

    gdi::DeviceContext& Context() { return *m_dc; }
    // The drawing context, keeping this whole printer context alive.
    std::shared_ptr<gdi::DeviceContext> SharedContext() { return {shared_from_this(), m_dc.get()}; }

    // Adds CUPS job options for the job, as `lp -o` takes them ("media=A4",
    // "sides=two-sided-long-edge", "fit-to-page"); before the first page.
    // False for text that holds no option or too many of them.
    bool AddJobOption(const std::string& text);
    // Begins the document; its job (named docName, with the copies of the
    // settings) is created with the first page. StartPage is false when the
    // scheduler refuses the job.
    bool StartDoc(const std::string& docName);
    bool StartPage();
    bool EndPage();
    // Finishes the document; the job is then the scheduler's. A document of
    // no page makes no job (it would print one blank sheet) and succeeds.
    bool EndDoc();
    // Stops the document and cancels its job.
    void Abort();

    // The scheduler's number of the job; 0 before the first page.
    int JobId() const { return m_jobId; }
    int PagesEnded() const { return m_pagesEnded; }

private:
    PrinterDC() = default;
    bool Write(const unsigned char* data, size_t length);
    // Records the scheduler's reason (Fail) or cairo's (FailDrawing); false.
    bool Fail(const std::string& what);
    bool FailDrawing(const std::string& what);
    bool BeginJob();

    std::unique_ptr<detail::CupsDestination> m_destination;
    std::unique_ptr<gdi::DeviceContext> m_dc;
    DevMode m_devMode;
    int m_jobId = 0;
    bool m_docStarted = false;
    std::string m_docName;
    bool m_sending = false;   // the document request is open
    bool m_stopped = false;   // aborted or failed: no more bytes go out
    bool m_ended = false;
    int m_pagesEnded = 0;
    // What the document wrote before its job existed (its header).
    std::vector<unsigned char> m_early;
    // Job options as NAME=VALUE pairs, beside the copies.
    std::vector<std::pair<std::string, std::string>> m_options;
};

}  // namespace printing
