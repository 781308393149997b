/*
 * Opens a print queue in three steps: a connection to the scheduler, the named destination found
 * over it, then the queue's own information through Open. Each failing step records its reason as
 * the last print error and yields null or false; the destructor frees whatever was obtained.
 */
#include "platform/printing/cups_destination.h"

#include <algorithm>

#include "platform/printing/cups_library.h"
#include "platform/printing/print_error.h"
#include "platform/printing/scheduler.h"
#include "platform/settings/settings.h"

namespace printing::detail {

std::unique_ptr<CupsDestination> CupsDestination::Connect(const std::string& name) {
    // A name holding a NUL byte would be cut short by c_str(), so it is refused as no such
    // printer.
    if (name.empty() || name.find('\0') != std::string::npos) {
        SetLastPrintError("no such printer \"" + name + "\"");
        return nullptr;
    }
    std::unique_ptr<CupsDestination> d(new CupsDestination);
    // Every queue is reached through the scheduler in force (CUPS_SERVER or
    // the user's own), which also stands in for queues it only discovered.
    d->m_http = ConnectScheduler();
    if (d->m_http == nullptr) return nullptr;
    d->m_dest = Cups().cupsGetNamedDest(d->m_http, name.c_str(), nullptr);
    if (d->m_dest == nullptr) {
        // The scheduler counts as unreachable when the last IPP status is service unavailable or
        // the connection holds an error; otherwise the name is unknown.
        const bool unreachable =
            Cups().cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || Cups().httpError(d->m_http) != 0;
        SetLastPrintError(unreachable ? UnreachableScheduler() : "no such printer \"" + name + "\"");
        return nullptr;
    }
    if (!d->Open()) return nullptr;
    return d;
}

bool CupsDestination::Open() {
    if (m_http == nullptr) m_http = ConnectScheduler();
    if (m_http == nullptr) return false;
    if (m_info == nullptr) m_info = Cups().cupsCopyDestInfo(m_http, m_dest);
    if (m_info == nullptr) {
        SetLastPrintError(std::string("the printer \"") + m_dest->name +
                          "\" does not answer: " + Cups().cupsLastErrorString());
        return false;
    }
    return true;
}

// Open keeps the copied queue information it already holds, so only the connection is made anew.
bool CupsDestination::Reconnect() {
    if (m_http != nullptr) Cups().httpClose(m_http);
    m_http = nullptr;
    return Open();
}

CupsDestination::~CupsDestination() {
    if (m_info != nullptr) Cups().cupsFreeDestInfo(m_info);
    if (m_http != nullptr) Cups().httpClose(m_http);
    if (m_dest != nullptr) Cups().cupsFreeDests(1, m_dest);
}

}  // namespace printing::detail
