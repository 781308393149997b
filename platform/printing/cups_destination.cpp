#include "platform/printing/cups_destination.h"

#include <algorithm>

#include "platform/printing/print_error.h"
#include "platform/printing/scheduler.h"
#include "platform/settings/settings.h"

namespace printing::detail {

std::unique_ptr<CupsDestination> CupsDestination::Connect(const std::string& name) {
    if (name.empty() || name.find('\0') != std::string::npos) {
        SetLastPrintError("no such printer \"" + name + "\"");
        return nullptr;
    }
    std::unique_ptr<CupsDestination> d(new CupsDestination);
    d->m_dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (d->m_dest == nullptr) {
        SetLastPrintError(SchedulerUnreachable() ? UnreachableSchedulerMessage() : "no such printer \"" + name + "\"");
        return nullptr;
    }
    if (!d->Open()) return nullptr;
    return d;
}

bool CupsDestination::Open() {
    const long seconds = std::clamp(settings::Current().connectTimeoutSeconds, 1L, 3600L);
    // Every queue is reached through the scheduler in force (CUPS_SERVER or
    // the user's own), which also stands in for queues it only discovered.
    m_http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                          static_cast<int>(seconds * 1000), nullptr);
    if (m_http == nullptr) {
        SetLastPrintError(std::string("cannot reach the printer \"") + m_dest->name + "\": " + cupsLastErrorString());
        return false;
    }
    if (m_info == nullptr) m_info = cupsCopyDestInfo(m_http, m_dest);
    if (m_info == nullptr) {
        SetLastPrintError(std::string("the printer \"") + m_dest->name + "\" does not answer: " + cupsLastErrorString());
        return false;
    }
    return true;
}

bool CupsDestination::Reconnect() {
    if (m_http != nullptr) httpClose(m_http);
    m_http = nullptr;
    return Open();
}

CupsDestination::~CupsDestination() {
    if (m_info != nullptr) cupsFreeDestInfo(m_info);
    if (m_http != nullptr) httpClose(m_http);
    if (m_dest != nullptr) cupsFreeDests(1, m_dest);
}

}  // namespace printing::detail
