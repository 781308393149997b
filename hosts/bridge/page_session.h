#pragma once
// One page's WebSocket and the worker that serves it: page messages go to
// the worker, its replies and events come back, and the bridge keeps count
// of the calls in flight. When either side goes, the other is ended.

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <array>
#include <deque>
#include <memory>
#include <string>

#include "hosts/bridge/bridge_state.h"
#include "hosts/bridge/relay_channel.h"
#include "hosts/bridge/worker_spawn.h"

namespace bridge {

class PageSession : public std::enable_shared_from_this<PageSession> {
public:
    PageSession(BridgeState& state, boost::beast::tcp_stream stream, SpawnedWorker worker);
    ~PageSession();

    // Completes the upgrade the request asked for and starts relaying.
    void Start(boost::beast::http::request<boost::beast::http::empty_body> request);

private:
    void ReadPage();
    void OnPageMessage(const std::string& text);
    void ReadRelay();
    void OnFrame(FrameKind kind, std::string payload);
    void SendToPage(std::string text, bool binary = false);
    void WritePage();
    void SendToWorker(std::string text);
    void WriteWorker();
    void Stop();
    void ReleaseShared();  // the connection count and the PDF links

    BridgeState& m_state;
    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws;
    boost::asio::local::stream_protocol::socket m_relay;
    pid_t m_worker;
    uint64_t m_id;
    boost::beast::flat_buffer m_pageBuffer;
    struct Outgoing {
        std::string data;
        bool binary = false;
    };
    std::deque<Outgoing> m_toPage;
    size_t m_toPageBytes = 0;
    bool m_writingPage = false;
    bool m_relayPaused = false;  // the page reads slower than its worker draws
    std::deque<std::string> m_toWorker;
    bool m_writingWorker = false;
    std::array<char, kFrameHeaderSize> m_header{};
    std::string m_payload;
    std::string m_spare;  // a written message's room, for the next frame
    int m_inFlight = 0;
    std::deque<std::string> m_pdfLinks;  // this page's tokens, the oldest first
    bool m_stopped = false;
};

}  // namespace bridge
