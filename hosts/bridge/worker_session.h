#pragma once
// What one worker holds for its page: the objects the page created, the
// calls waiting behind a running one, and the answers to the host's
// questions (message boxes, print dialog) that it asks the page.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "hosts/bridge/printer_listing.h"
#include "hosts/bridge/relay_channel.h"
#include "hosts/bridge/screen_delta.h"
#include "platform/automation/dispatch.h"

namespace bridge {

// Removes this worker's temporary folder with all the page's files.
void RemoveOwnFolder();

// The print queues as the print dialog offers them: {printers, default}.
nlohmann::json PrinterList();

// A message for the relay: JSON text, bytes that are not UTF-8 replaced.
std::string DumpMessage(const nlohmann::json& value);
// The reply to the request of this id: {"id", "result"} with what work
// gives, or {"id", "error"} with its failure as every host words it.
nlohmann::json Reply(const nlohmann::json& id, const std::function<nlohmann::json()>& work);

class WorkerSession {
public:
    explicit WorkerSession(RelayChannel& channel);
    ~WorkerSession();
    WorkerSession(const WorkerSession&) = delete;
    WorkerSession& operator=(const WorkerSession&) = delete;

    // Runs requests until the bridge closes the channel.
    void Serve();
    // One message of the page as the bridge relays it: an answer nothing
    // waits for is dropped, anything else is run and answered on the
    // channel, with its events. Serve's step; the fuzz target's entry.
    void HandleMessage(const std::string& text);

    // For the host handlers: send an event; ask the page and wait for its
    // answer (nullopt after the timeout); see whether the page is still there.
    void SendEvent(const nlohmann::json& event);
    std::optional<nlohmann::json> Ask(nlohmann::json event, std::chrono::seconds timeout);
    void CheckConnection();
    // Called when the screen of an object changed.
    void ScreenChanged(int objectId, bool callEnded);

private:
    struct Object {
        std::shared_ptr<automation::Dispatch> dispatch;
        bool screenDirty = false;
        bool refreshedInCall = false;  // the running call refreshed the screen
        std::chrono::steady_clock::time_point lastScreen{};
        std::string announcedPdf;
        std::string title;  // of the PDFs made of the report loaded
        std::unique_ptr<ScreenDelta> screen;  // what the page has of its screen
    };

    void Handle(const std::string& text);
    nlohmann::json Run(const nlohmann::json& request);
    nlohmann::json Create(const nlohmann::json& request);
    nlohmann::json Call(const nlohmann::json& request);
    void CheckPaths(automation::DispId id, Object& object, const std::vector<automation::Variant>& args);
    // The request's `object`, one this page created; else 424.
    int ObjectIdOf(const nlohmann::json& request) const;
    nlohmann::json ChangeDpi(const nlohmann::json& request);
    // Runs work as a call of the object: its pictures go to the page while
    // it runs and when it ends, a PDF it made (flags) is announced, and a
    // failure is the page control's own account of it.
    void RunOn(int objectId, uint32_t flags, const std::function<void()>& work);
    void AfterCall(int objectId, uint32_t flags);
    void SendScreen(int objectId);
    void AnnouncePdf(int objectId);
    // Takes in a frame from the page: answers are kept for Ask while a
    // call runs, `printers` goes to its own thread, other requests wait for
    // their turn.
    void Take(Frame frame);
    [[noreturn]] void Leave();

    RelayChannel& m_channel;
    std::map<int, Object> m_objects;
    int m_nextObject = 1;
    int m_nextAsk = 1;
    int m_running = 0;  // object whose call runs; 0 between calls
    std::chrono::steady_clock::time_point m_lastCheck{};
    std::deque<std::string> m_waiting;
    std::set<int> m_asking;  // questions waiting for the page
    std::map<int, nlohmann::json> m_answers;
    // The failure a call that ended normally caught (a print or PDF run's),
    // for its reply.
    std::optional<nlohmann::json> m_caughtFailure;
    std::deque<std::filesystem::path> m_linkFiles;  // the PDFs kept for the page's links, the oldest first
    PrinterListing m_listing;  // last: its thread ends before the rest goes
};

}  // namespace bridge
