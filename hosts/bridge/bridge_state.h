#pragma once
// What every connection of one running bridge shares: its limits, the trust
// store, the workers alive, and the links to the pages' PDFs.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "hosts/bridge/trust_store.h"

namespace bridge {

struct BridgeState {
    TrustStore trust;
    int64_t maxMessage = 1 << 20;
    int maxInFlight = 16;
    int maxConnections = 16;
    size_t maxPdfLinks = 8;  // a page's; its worker keeps as many PDFs
    int connections = 0;
    std::set<pid_t> workers;  // started and not yet reaped
    std::set<int> relays;     // the bridge's ends of the workers' channels

    struct PdfLink {
        std::string path;  // the worker's copy, kept for this link alone
    };
    std::map<std::string, PdfLink> pdfLinks;  // by token
    uint64_t nextSession = 1;
};

}  // namespace bridge
