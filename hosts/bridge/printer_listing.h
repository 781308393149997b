#pragma once
// The print queues for a page, read on a thread of their own: a print
// scheduler that accepts and never answers holds up the answer to
// `printers` alone, never the page's report or its other calls.

#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "hosts/bridge/relay_channel.h"

namespace bridge {

class PrinterListing {
public:
    explicit PrinterListing(RelayChannel& channel) : m_channel(channel) {}
    // Waits for a listing under way.
    ~PrinterListing();
    PrinterListing(const PrinterListing&) = delete;
    PrinterListing& operator=(const PrinterListing&) = delete;

    // Replies to the request of this id once the queues are read. Requests
    // that come while a listing runs get the next one's.
    void Ask(nlohmann::json id);

private:
    void Run();

    RelayChannel& m_channel;
    std::mutex m_mutex;
    std::vector<nlohmann::json> m_asked;  // ids waiting for the next listing
    bool m_running = false;
    std::thread m_thread;
};

}  // namespace bridge
