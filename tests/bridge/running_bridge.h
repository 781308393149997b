#pragma once
// A real `tessera serve` on a free loopback port for the tests, with a
// config folder of its own (the trusted sites), and a page's WebSocket
// client for it that sends an Origin like a browser.

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bridgetest {

class RunningBridge {
public:
    // trusted: origins written to the bridge's trust store before it starts;
    // env: more NAME=VALUE for its environment.
    explicit RunningBridge(std::vector<std::string> trusted, std::vector<std::string> env = {});
    ~RunningBridge();
    RunningBridge(const RunningBridge&) = delete;
    RunningBridge& operator=(const RunningBridge&) = delete;

    unsigned short Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    const std::filesystem::path& Folder() const { return m_folder; }
    // The bridge's standard error so far.
    std::string Log() const;
    // Sends the signal and waits for the bridge to end: its wait status.
    int Stop(int signal);

private:
    std::filesystem::path m_folder;
    pid_t m_pid = -1;
    unsigned short m_port = 0;
};

// An HTTP request's status and body, with the headers asked for.
struct HttpAnswer {
    int status = 0;
    std::string body;
    std::map<std::string, std::string> headers;
};
HttpAnswer HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers);

class PageClient {
public:
    // Connects and upgrades; throws boost::system::system_error when refused.
    PageClient(unsigned short port, const std::optional<std::string>& origin, const std::string& host = {});

    void SendText(const std::string& text);
    void Send(const nlohmann::json& message) { SendText(message.dump()); }
    // The next message; throws when none comes in time or the connection closed.
    nlohmann::json Receive(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Sends a request with a new id and waits for its reply; events that come
    // meanwhile are kept in Events().
    nlohmann::json Request(nlohmann::json request, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // create, then its object number.
    int Create(const std::string& progId = "Tessera.TesseraCtrl");
    nlohmann::json Call(int object, const std::string& name, nlohmann::json args = nlohmann::json::array());

    std::vector<nlohmann::json>& Events() { return m_events; }
    const nlohmann::json& Hello() const { return m_hello; }
    bool IsOpen() const { return m_ws.is_open(); }
    void Close();

private:
    boost::asio::io_context m_io;
    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws;
    int m_nextId = 1;
    std::vector<nlohmann::json> m_events;
    nlohmann::json m_hello;
    boost::beast::flat_buffer m_buffer;  // kept: a screen message is megabytes
};

// A binary screen message as its JSON header, each part with its PNG bytes
// as the binary "png"; throws when the sizes do not add up.
nlohmann::json ParseScreenMessage(std::string_view message);

bool ProcessAlive(pid_t pid);
// The live (not zombie) child processes of a process: a bridge's workers.
std::vector<pid_t> ChildrenOf(pid_t parent);

// Polls until done() holds or the limit passes; whether it held.
template <class Predicate>
bool Eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace bridgetest
