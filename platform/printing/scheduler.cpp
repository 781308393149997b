#include "platform/printing/scheduler.h"

#include <cups/cups.h>

#include "platform/printing/print_error.h"
#include "platform/settings/settings.h"

namespace printing {

void UseScheduler(const std::string& server) { cupsSetServer(server.empty() ? nullptr : server.c_str()); }

std::string CurrentScheduler() {
    const char* server = cupsServer();
    std::string text = server != nullptr ? server : "";
    if (!text.empty() && text.front() != '/' && text.find(':') == std::string::npos) {
        text += ":" + std::to_string(ippPort());
    }
    return text;
}

std::string UnreachableScheduler() { return "cannot reach the print scheduler at " + CurrentScheduler(); }

http_t* ConnectScheduler() {
    const long seconds = settings::Current().printerTimeoutSeconds;
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                static_cast<int>(seconds * 1000), nullptr);
    if (http == nullptr) {
        SetLastPrintError(UnreachableScheduler());
        return nullptr;
    }
    // Asked after each silent wait of that length: 0 ends the request.
    httpSetTimeout(http, static_cast<double>(seconds), [](http_t*, void*) { return 0; }, nullptr);
    return http;
}

}  // namespace printing
