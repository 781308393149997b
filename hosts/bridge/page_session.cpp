#include "hosts/bridge/page_session.h"

#include <signal.h>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/version.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>

#include "hosts/bridge/page_message.h"

namespace bridge {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

// A worker that does not end within this time after its page left is killed.
constexpr auto kWorkerGrace = std::chrono::seconds(3);
// Bytes waiting for a page that reads slowly: beyond this the worker's
// messages wait in the relay, and a worker with a full relay waits too.
constexpr size_t kMostQueuedBytes = 32u << 20;

}  // namespace

PageSession::PageSession(BridgeState& state, beast::tcp_stream stream, SpawnedWorker worker)
    : m_state(state),
      m_ws(std::move(stream)),
      m_relay(m_ws.get_executor(), asio::local::stream_protocol(), worker.relayFd),
      m_worker(worker.pid),
      m_id(state.nextSession++) {
    ++m_state.connections;
    m_state.relays.insert(worker.relayFd);
}

PageSession::~PageSession() {
    if (!m_stopped) ReleaseShared();
}

void PageSession::ReleaseShared() {
    --m_state.connections;
    m_state.relays.erase(m_relay.native_handle());
    for (const std::string& token : m_pdfLinks) m_state.pdfLinks.erase(token);
    m_pdfLinks.clear();
}

void PageSession::Start(beast::http::request<beast::http::empty_body> request) {
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    m_ws.read_message_max(static_cast<size_t>(m_state.maxMessage));
    // A screen message goes as one frame: cut into Beast's default 4 KiB
    // fragments, a page's picture would take hundreds of writes.
    m_ws.auto_fragment(false);
    m_ws.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(beast::http::field::server, "tessera"); }));
    m_ws.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
        if (ec) return self->Stop();
        self->ReadPage();
        self->ReadRelay();
    });
}

void PageSession::ReadPage() {
    m_ws.async_read(m_pageBuffer, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return self->Stop();  // closed, or a message over the size limit (closed with 1009)
        std::string text = beast::buffers_to_string(self->m_pageBuffer.data());
        self->m_pageBuffer.consume(self->m_pageBuffer.size());
        self->OnPageMessage(text);
        self->ReadPage();
    });
}

void PageSession::OnPageMessage(const std::string& text) {
    const PageMessage message = SortPageMessage(text);
    if (message.kind == PageMessage::Kind::Refused) return SendToPage(message.reply);
    if (message.kind == PageMessage::Kind::Answer) return SendToWorker(text);
    // A page cannot pile up calls behind a long one: the worker's queue and
    // the relay stay bounded.
    if (m_inFlight >= m_state.maxInFlight) return SendToPage(ErrorReply(message.id, 5, "Too many calls in flight"));
    ++m_inFlight;
    SendToWorker(text);
}

void PageSession::ReadRelay() {
    asio::async_read(m_relay, asio::buffer(m_header), [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) return self->Stop();
        const std::optional<FrameHeader> header = DecodeFrameHeader(self->m_header.data());
        if (!header) return self->Stop();
        const uint32_t size = header->size;
        // Megabytes of a picture: reused room costs no page faults.
        if (self->m_payload.capacity() < self->m_spare.capacity()) self->m_payload.swap(self->m_spare);
        self->m_payload.clear();
        self->m_payload.resize(size);
        asio::async_read(self->m_relay, asio::buffer(self->m_payload), [self, kind = header->kind](beast::error_code ec2, size_t) {
            if (ec2) return self->Stop();
            self->OnFrame(kind, std::move(self->m_payload));
            if (self->m_toPageBytes > kMostQueuedBytes) {
                self->m_relayPaused = true;
            } else {
                self->ReadRelay();
            }
        });
    });
}

void PageSession::OnFrame(FrameKind kind, std::string payload) {
    switch (kind) {
    case FrameKind::Reply:
        if (m_inFlight > 0) --m_inFlight;
        SendToPage(std::move(payload));
        break;
    case FrameKind::Event:
        SendToPage(std::move(payload));
        break;
    case FrameKind::Screen:
        SendToPage(std::move(payload), true);
        break;
    case FrameKind::PdfLink: {
        const size_t tab = payload.find('\t');
        if (tab == std::string::npos) break;
        // The worker keeps as many PDFs and drops its oldest in step.
        if (m_pdfLinks.size() >= m_state.maxPdfLinks) {
            m_state.pdfLinks.erase(m_pdfLinks.front());
            m_pdfLinks.pop_front();
        }
        m_pdfLinks.push_back(payload.substr(0, tab));
        m_state.pdfLinks[m_pdfLinks.back()] = BridgeState::PdfLink{payload.substr(tab + 1)};
        break;
    }
    default:
        break;
    }
}

void PageSession::SendToPage(std::string text, bool binary) {
    if (m_stopped) return;
    m_toPageBytes += text.size();
    m_toPage.push_back({std::move(text), binary});
    if (!m_writingPage) WritePage();
}

void PageSession::WritePage() {
    m_writingPage = true;
    m_ws.binary(m_toPage.front().binary);
    m_ws.async_write(asio::buffer(m_toPage.front().data), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->m_writingPage = false;
        if (ec) return self->Stop();
        std::string written = std::move(self->m_toPage.front().data);
        self->m_toPageBytes -= written.size();
        self->m_toPage.pop_front();
        if (written.capacity() > self->m_spare.capacity()) self->m_spare = std::move(written);
        if (self->m_stopped) return;
        if (!self->m_toPage.empty()) self->WritePage();
        if (self->m_relayPaused && self->m_toPageBytes <= kMostQueuedBytes) {
            self->m_relayPaused = false;
            self->ReadRelay();
        }
    });
}

void PageSession::SendToWorker(std::string text) {
    if (m_stopped) return;
    m_toWorker.push_back(EncodeFrameHeader(FrameKind::PageMessage, text.size()) + text);
    if (!m_writingWorker) WriteWorker();
}

void PageSession::WriteWorker() {
    m_writingWorker = true;
    asio::async_write(m_relay, asio::buffer(m_toWorker.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
        self->m_writingWorker = false;
        if (ec) return self->Stop();
        self->m_toWorker.pop_front();
        if (!self->m_toWorker.empty() && !self->m_stopped) self->WriteWorker();
    });
}

void PageSession::Stop() {
    if (m_stopped) return;
    m_stopped = true;
    ReleaseShared();
    beast::error_code ec;
    // The worker sees its channel end and leaves, removing its files.
    m_relay.close(ec);
    if (m_ws.is_open()) {
        m_ws.async_close(websocket::close_code::going_away, [self = shared_from_this()](beast::error_code) {});
    } else {
        beast::get_lowest_layer(m_ws).socket().close(ec);
    }
    // One stuck in a download is ended after a grace time.
    auto timer = std::make_shared<asio::steady_timer>(m_ws.get_executor(), kWorkerGrace);
    BridgeState& state = m_state;
    const pid_t pid = m_worker;
    timer->async_wait([timer, &state, pid](beast::error_code) {
        if (state.workers.count(pid) == 1) ::kill(pid, SIGKILL);
    });
}

}  // namespace bridge
