#include "hosts/bridge/printer_listing.h"

#include <utility>

#include "hosts/bridge/worker_session.h"

namespace bridge {

PrinterListing::~PrinterListing() {
    if (m_thread.joinable()) m_thread.join();
}

void PrinterListing::Ask(nlohmann::json id) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_asked.push_back(std::move(id));
    if (m_running) return;
    // The last listing has ended (it said so under the lock): joined at once.
    if (m_thread.joinable()) m_thread.join();
    m_running = true;
    m_thread = std::thread([this] { Run(); });
}

void PrinterListing::Run() {
    while (true) {
        std::vector<nlohmann::json> asked;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_asked.empty()) {
                m_running = false;
                return;
            }
            asked.swap(m_asked);
        }
        const nlohmann::json list = Reply(nullptr, PrinterList);
        for (const nlohmann::json& id : asked) {
            nlohmann::json reply = list;
            reply["id"] = id;
            // A page that is gone is the serving thread's to notice.
            if (!m_channel.Send(FrameKind::Reply, DumpMessage(reply))) return;
        }
    }
}

}  // namespace bridge
