#pragma once
// The utility control: a control without a face at run time that downloads
// URLs, chooses printers and finds modems for script. The page control
// creates one per download on its hidden transfer form and calls it late
// bound by dispatch identifier; a host may also create and call it itself.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"

namespace kvrutil {

// The dispatch interface _DKVRUtil, identifiers in declaration order.
enum KVRUtilDispId : automation::DispId {
    kDispDownloadURLAsString = 1,
    kDispShowPrinter = 2,
    kDispGetNumberOfCopies = 3,
    kDispFindOpenModem = 4,
    kDispGetListOfPrinters = 5,
    kDispGetPrinterNameByIndex = 6,
    kDispDownloadURLToFile = 7,
    // Added here: the HTTP status of this control's last download.
    kDispGetHttpStatus = 8,
    // Our own: a file download judged by its first bytes.
    kDispDownloadURLToCheckedFile = 9,
    // Our own: a report's text, read as its server says it is encoded.
    kDispDownloadReportText = 10,
};

class CKVRUtilCtrl : public automation::DispatchObject, public std::enable_shared_from_this<CKVRUtilCtrl> {
public:
    static constexpr int32_t kMiscStatus = 0x20491;  // set client site first, invisible at run time, inside-out,
                                                     // can't link inside, recompose on resize
    static constexpr size_t kPrinterSlots = 200;
    // Chunk sizes of the two downloads.
    static constexpr size_t kStringChunk = 100;
    static constexpr size_t kFileChunk = 19999;

    CKVRUtilCtrl();
    ~CKVRUtilCtrl() override;

    // Keeps the object alive for the length of a call: a message pumped in
    // the middle of a download may release the caller's last reference.
    automation::Variant Invoke(automation::DispId id, automation::Arguments args) override;

    // The whole body of url, decoded from the ANSI code page. Pending window
    // messages run before every 100-byte step. Network failures raise.
    std::string DownloadURLAsString(const std::string& url, const std::string& httpUserAgent);

    // DownloadURLAsString for the page control's report: a body whose
    // Content-Type names charset=utf-8, or that begins with a UTF-8
    // byte-order mark, is read as UTF-8; any other as the code page, as
    // DownloadURLAsString reads every body.
    std::string DownloadReportText(const std::string& url, const std::string& httpUserAgent);

    // The host's print dialog (printer_choice.cpp): the chosen queue, or ""
    // when cancelled; a confirmed dialog's copies stay for GetNumberOfCopies.
    std::string ShowPrinter();
    int16_t GetNumberOfCopies() const;
    // Lists the queues into the printer table and returns how many it holds.
    int16_t GetListOfPrinters();
    // The name in slot index (0 to 199) of the printer table.
    std::string GetPrinterNameByIndex(int16_t index) const;

    // Writes the body of url into localFilename (created first, truncated,
    // locked while the download runs, never through a symbolic link) and
    // returns the bytes written. A file that cannot be created or written
    // raises; a network failure ends the download with the count so far.
    int32_t DownloadURLToFile(const std::string& url, const std::string& httpUserAgent,
                              const std::string& localFilename);

    // The HTTP status of the last download of this control (either
    // method): the final answer's status after redirects, such as 200 or
    // 404; 0 before the first download and when no answer came (a refused
    // connection, a bad URL). A download still returns an error page's body
    // as it always did; this is how a caller tells it from the real thing.
    int32_t GetHttpStatus() const { return m_httpStatus; }

    // DownloadURLToFile for the page control's attachments and pictures:
    // kind "PDF" or "Picture" says what the body must begin with, judged as
    // soon as its first bytes arrive; a picture's body also stops once it
    // holds more bytes than a picture the settings allow can (481). The file
    // keeps what arrived all the same, but a failed transfer (the network
    // failure, a body of another kind: 321, too many bytes) is raised after
    // it is written, so a cut file is never taken for a whole one.
    void DownloadURLToCheckedFile(const std::string& url, const std::string& httpUserAgent,
                                  const std::string& localFilename, const std::string& kind);

    // The names of the telephony lines that open for data-modem calls, joined
    // by "^"; "" when none does or there is no telephony provider. The lines
    // stay open for the life of the process.
    std::string FindOpenModem();

    static std::string UserTypeName() { return "KVRUtil Control"; }
    static int32_t MiscStatus() { return kMiscStatus; }

    // Objects of the library alive now (the library may unload at zero).
    static long LiveObjects();

protected:
    // The body of url as text; honourCharset reads a UTF-8 body as UTF-8.
    std::string TransferToString(const std::string& url, const std::string& httpUserAgent, bool honourCharset);
    int32_t TransferToFile(const std::string& url, const std::string& httpUserAgent, const std::string& localFilename,
                           const std::string& kind, std::optional<automation::AutomationError>& failure);

    std::array<std::string, kPrinterSlots> m_printerNames;
    int32_t m_numberOfCopies = 0;
    int32_t m_httpStatus = 0;
};

}  // namespace kvrutil
