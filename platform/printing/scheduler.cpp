#include "platform/printing/scheduler.h"

#include <cups/cups.h>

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

bool SchedulerUnreachable() { return cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE; }

std::string UnreachableSchedulerMessage() { return "cannot reach the print scheduler at " + CurrentScheduler(); }

}  // namespace printing
