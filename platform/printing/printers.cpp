#include "platform/printing/printers.h"


#include <algorithm>

#include "platform/printing/cups_library.h"
#include "platform/printing/print_error.h"
#include "platform/printing/scheduler.h"
#include "platform/settings/settings.h"

namespace printing {
namespace {

// More queues than anyone sees in a dialog; a scheduler that announces more
// is cut here rather than making every listing grow without end.
constexpr size_t kMostPrinters = 4096;

// A queue as the list shows it; its state and description as the scheduler
// announces them.
PrinterEntry Entry(const cups_dest_t& dest) {
    PrinterEntry entry;
    entry.name = dest.name;
    entry.isDefault = dest.is_default != 0;
    const char* state = Cups().cupsGetOption("printer-state", dest.num_options, dest.options);
    const std::string code = state != nullptr ? state : "";
    entry.state = code == "3" ? "idle" : code == "4" ? "printing" : code == "5" ? "stopped" : "unknown";
    const char* info = Cups().cupsGetOption("printer-info", dest.num_options, dest.options);
    if (info != nullptr) entry.description = info;
    return entry;
}

int AddDest(void* user, unsigned flags, cups_dest_t* dest) {
    auto* list = static_cast<std::vector<PrinterEntry>*>(user);
    if ((flags & CUPS_DEST_FLAGS_REMOVED) != 0) {
        std::erase_if(*list, [&](const PrinterEntry& e) { return e.name == dest->name; });
        return 1;
    }
    if (dest->instance != nullptr) return 1;  // instances are option sets of a queue, not queues
    if (list->size() >= kMostPrinters) return 0;
    list->push_back(Entry(*dest));
    return 1;
}

}  // namespace

std::vector<PrinterEntry> ListPrinters() {
    std::vector<PrinterEntry> list;
    // The scheduler's own queues, over a connection whose silence is bounded:
    // a scheduler that accepts and never answers is named, not waited for.
    http_t* http = ConnectScheduler();
    if (http == nullptr) return list;
    cups_dest_t* dests = nullptr;
    const int count = Cups().cupsGetDests2(http, &dests);
    const bool silent = count == 0 && Cups().httpError(http) != 0;
    Cups().httpClose(http);
    if (silent) {
        Cups().cupsFreeDests(count, dests);
        SetLastPrintError(UnreachableScheduler());
        return list;
    }
    const long waitMs = settings::Current().printerDiscoveryMs;
    if (waitMs <= 0) {
        for (int i = 0; i < count && list.size() < kMostPrinters; ++i) {
            if (dests[i].instance == nullptr) list.push_back(Entry(dests[i]));
        }
        Cups().cupsFreeDests(count, dests);
    } else {
        Cups().cupsFreeDests(count, dests);
        Cups().cupsEnumDests(CUPS_DEST_FLAGS_NONE, static_cast<int>(std::min(waitMs, 60000L)), nullptr, 0, 0, AddDest,
                      &list);
        std::sort(list.begin(), list.end(), [](const PrinterEntry& a, const PrinterEntry& b) { return a.name < b.name; });
    }
    if (list.empty() && Cups().cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
        SetLastPrintError(SchedulerUnreachable() ? UnreachableScheduler() : Cups().cupsLastErrorString());
    }
    return list;
}

std::string DefaultPrinterName() {
    http_t* http = ConnectScheduler();
    if (http == nullptr) return {};
    cups_dest_t* dest = Cups().cupsGetNamedDest(http, nullptr, nullptr);
    Cups().httpClose(http);
    if (dest == nullptr) return {};
    std::string name = dest->name;
    Cups().cupsFreeDests(1, dest);
    return name;
}

std::vector<PrinterEntry> ListPrintersDefaultFirst() {
    std::vector<PrinterEntry> list = ListPrinters();
    std::stable_partition(list.begin(), list.end(), [](const PrinterEntry& e) { return e.isDefault; });
    return list;
}

}  // namespace printing
