#pragma once
// The queues the user can print to: the scheduler's own, and those it shares
// or discovers on the network, waiting for discovery no longer than the
// setting allows (TESSERA_PRINTER_DISCOVERY_MS; 0 lists the scheduler's only).

#include <string>
#include <vector>

namespace printing {

struct PrinterEntry {
    std::string name;
    bool isDefault = false;
    std::string state;        // "idle", "printing", "stopped" or "unknown"
    std::string description;  // the queue's own words about itself; may be empty
};

// In the scheduler's order. An empty list when there are none or the
// scheduler cannot be reached (LastPrintError says which).
std::vector<PrinterEntry> ListPrinters();

// The user's default queue; empty when there is none.
std::string DefaultPrinterName();

// The same list with the default queue first.
std::vector<PrinterEntry> ListPrintersDefaultFirst();

}  // namespace printing
