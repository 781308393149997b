#include "platform/printing/scheduler.h"


#include "platform/printing/cups_library.h"
#include "platform/printing/print_error.h"

#include "platform/settings/settings.h"

namespace printing {

void UseScheduler(const std::string& server) { Cups().cupsSetServer(server.empty() ? nullptr : server.c_str()); }

std::string CurrentScheduler() {
    const char* server = Cups().cupsServer();
    std::string text = server != nullptr ? server : "";
    if (!text.empty() && text.front() != '/' && text.find(':') == std::string::npos) {
        text += ":" + std::to_string(Cups().ippPort());
    }
    return text;
}

std::string UnreachableScheduler() { return "cannot reach the print scheduler at " + CurrentScheduler(); }

http_t* ConnectScheduler() {
    const long seconds = settings::Current().printerTimeoutSeconds;
    const CupsLibrary& cups = Cups();
    http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(), 1,
                                     static_cast<int>(seconds * 1000), nullptr);
    if (http == nullptr) {
        SetLastPrintError(UnreachableScheduler());
        return nullptr;
    }
    // Asked after each silent wait of that length: 0 ends the request.
    Cups().httpSetTimeout(http, static_cast<double>(seconds), [](http_t*, void*) { return 0; }, nullptr);
    // One small question first: the library's own calls fall back to
    // connections of their own, with waits of their own, when the
    // scheduler does not answer on this one.
    ipp_t* answer = Cups().cupsDoRequest(http, Cups().ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
    const ipp_status_t status = Cups().cupsLastError();
    Cups().ippDelete(answer);
    if (answer == nullptr && (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
                              Cups().httpError(http) != 0)) {
        Cups().httpClose(http);
        SetLastPrintError(UnreachableScheduler());
        return nullptr;
    }
    return http;
}

bool SchedulerUnreachable() {
    if (Cups().cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return true;
    // A failed look-up does not always say why: ask the scheduler itself.
    http_t* http = ConnectScheduler();
    if (http == nullptr) return true;
    Cups().httpClose(http);
    return false;
}

}  // namespace printing
