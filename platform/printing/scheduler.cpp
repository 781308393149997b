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

}  // namespace printing
