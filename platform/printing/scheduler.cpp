#include "platform/printing/scheduler.h"

#include <cups/cups.h>

#include <algorithm>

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

bool SchedulerUnreachable() {
    if (cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) return true;
    // A failed look-up does not always say why: ask the scheduler itself.
    const long seconds = std::clamp(settings::Current().connectTimeoutSeconds, 1L, 3600L);
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                static_cast<int>(seconds * 1000), nullptr);
    if (http == nullptr) return true;
    httpClose(http);
    return false;
}

std::string UnreachableSchedulerMessage() { return "cannot reach the print scheduler at " + CurrentScheduler(); }

}  // namespace printing
