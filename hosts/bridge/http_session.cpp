#include "hosts/bridge/http_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <iostream>

#include "hosts/bridge/origin.h"
#include "hosts/bridge/page_session.h"
#include "hosts/bridge/peer_owner.h"
#include "hosts/bridge/worker_spawn.h"
#include "platform/automation/automation_error.h"

namespace bridge {

extern const std::string_view kWeb_tessera_js;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr uint32_t kLongestHeader = 8 * 1024;
constexpr std::string_view kPdfPrefix = "/pdf/";

template <class Name>
std::string Field(const http::request<http::empty_body>& request, const Name& name) {
    const auto it = request.find(name);
    return it == request.end() ? std::string() : std::string(it->value());
}

template <class Body>
void AllowOrigin(http::response<Body>& response, const std::string& origin) {
    response.set(http::field::access_control_allow_origin, origin);
    response.set(http::field::vary, "Origin");
}

}  // namespace

HttpSession::HttpSession(BridgeState& state, tcp::socket socket) : m_state(state), m_stream(std::move(socket)) {}

void HttpSession::Start() {
    m_parser.emplace();
    m_parser->header_limit(kLongestHeader);
    m_parser->body_limit(0);
    m_stream.expires_after(kRequestTimeout);
    http::async_read(m_stream, m_buffer, *m_parser, [self = shared_from_this()](beast::error_code ec, size_t) {
        if (ec) {
            beast::error_code ignored;
            self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            return;
        }
        self->OnRequest();
    });
}

void HttpSession::OnRequest() {
    Request request = m_parser->release();
    beast::error_code ec;
    const tcp::endpoint peer = m_stream.socket().remote_endpoint(ec);
    const tcp::endpoint local = m_stream.socket().local_endpoint(ec);
    if (ec) return;
    // Only programs of this machine, and only through a name of its loopback
    // with the bridge's own port: a DNS name rebound to 127.0.0.1 fails here.
    if (!IsLoopbackPeer(peer.address())) return Refuse(403, "peer not on loopback");
    if (!IsLoopbackHost(Field(request, http::field::host), local.port())) return Refuse(403, "Host header");
    // Every account of a shared machine reaches the loopback port: only the
    // bridge's own user's programs act as that user.
    const std::optional<uid_t> owner = PeerOwner(peer, local);
    if (!owner) return Refuse(403, "peer's owner unknown");
    if (*owner != ::geteuid()) return Refuse(403, "peer belongs to user " + std::to_string(*owner));

    const std::string target(request.target());
    if (beast::websocket::is_upgrade(request)) return Upgrade(std::move(request));
    if (request.method() == http::verb::options) return Preflight(request);
    if (request.method() != http::verb::get && request.method() != http::verb::head) return Refuse(405, "method");
    if (target == "/tessera.js") return Script(request);
    if (target.starts_with(kPdfPrefix)) return Pdf(request, target.substr(kPdfPrefix.size()));
    Refuse(404, "no such resource");
}

std::optional<std::string> HttpSession::TrustedOrigin(const Request& request) const {
    const auto origin = NormaliseOrigin(Field(request, http::field::origin));
    if (!origin) return std::nullopt;
    try {
        if (m_state.trust.IsTrusted(*origin)) return origin;
    } catch (const automation::AutomationError& e) {
        // The store's own trouble (it names only its file): no site is trusted.
        std::cerr << "tessera serve: trusted sites: " << e.Description() << '\n';
    }
    return std::nullopt;
}

void HttpSession::Upgrade(Request request) {
    if (!TrustedOrigin(request)) return Refuse(403, "origin not trusted");
    if (m_state.connections >= m_state.maxConnections) return Busy(std::move(request));
    SpawnedWorker worker;
    try {
        worker = SpawnWorker();
    } catch (const automation::AutomationError&) {
        return Refuse(503, "no worker");
    }
    m_state.workers.insert(worker.pid);
    m_stream.expires_never();
    auto page = std::make_shared<PageSession>(m_state, std::move(m_stream), worker);
    page->Start(std::move(request));
}

// A browser hides an upgrade's refusal from the page; a close code it can
// read tells the page that too many pages are open, not that it is distrusted.
void HttpSession::Busy(Request request) {
    std::cerr << "tessera serve: refused (1013): too many pages\n";
    m_stream.expires_after(kRequestTimeout);
    auto ws = std::make_shared<beast::websocket::stream<beast::tcp_stream>>(std::move(m_stream));
    ws->async_accept(request, [ws](beast::error_code ec) {
        if (ec) return;
        ws->async_close(beast::websocket::close_reason(beast::websocket::close_code::try_again_later, "too many pages"),
                        [ws](beast::error_code) {});
    });
}

void HttpSession::Preflight(const Request& request) {
    const auto origin = TrustedOrigin(request);
    if (!origin) return Refuse(403, "origin not trusted");
    http::response<http::empty_body> response{http::status::no_content, request.version()};
    AllowOrigin(response, *origin);
    response.set(http::field::access_control_allow_methods, "GET");
    const std::string headers = Field(request, http::field::access_control_request_headers);
    if (!headers.empty()) response.set(http::field::access_control_allow_headers, headers);
    // A public site's page reaching this machine's loopback asks first.
    if (request["Access-Control-Request-Private-Network"] == "true") {
        response.set("Access-Control-Allow-Private-Network", "true");
    }
    response.set(http::field::access_control_max_age, "600");
    Send(std::move(response));
}

void HttpSession::Script(const Request& request) {
    http::response<http::string_body> response{http::status::ok, request.version()};
    if (request.find(http::field::origin) != request.end()) {
        const auto origin = TrustedOrigin(request);
        if (!origin) return Refuse(403, "origin not trusted");
        AllowOrigin(response, *origin);
    }
    response.set(http::field::content_type, "text/javascript; charset=utf-8");
    response.set(http::field::cache_control, "no-cache");
    if (request.method() == http::verb::get) response.body() = std::string(kWeb_tessera_js);
    response.content_length(kWeb_tessera_js.size());
    Send(std::move(response));
}

void HttpSession::Pdf(const Request& request, const std::string& token) {
    // A link serves its own page's fetch and a top-level navigation, never
    // another site that learned it: no frame, embed or object shows it, and
    // no request whose answer the browser would hand over unread (no-cors)
    // gets it. The browser names what a request is for.
    const std::string destination = Field(request, "Sec-Fetch-Dest");
    if (!destination.empty() && destination != "document" && destination != "empty") {
        return Refuse(403, "PDF link asked for as a part of a page (Sec-Fetch-Dest)");
    }
    if (Field(request, "Sec-Fetch-Mode") == "no-cors") return Refuse(403, "PDF link asked for unread (no-cors)");
    std::optional<std::string> origin;
    if (request.find(http::field::origin) != request.end()) {
        origin = TrustedOrigin(request);
        if (!origin) return Refuse(403, "origin not trusted");
    }
    const auto link = m_state.pdfLinks.find(token);
    // The page may read why its link failed.
    if (link == m_state.pdfLinks.end()) return Refuse(404, "no such PDF", origin);
    // The worker keeps the link's own copy for as long as the page is connected.
    const std::string path = link->second.path;

    beast::error_code ec;
    http::file_body::value_type file;
    file.open(path.c_str(), beast::file_mode::read, ec);
    if (ec) return Refuse(404, "PDF gone", origin);
    http::response<http::file_body> response{http::status::ok, request.version()};
    if (origin) AllowOrigin(response, *origin);
    response.set(http::field::content_type, "application/pdf");
    response.set(http::field::cache_control, "no-store");
    // For browsers that send no Sec-Fetch-Dest: no page frames it.
    response.set("Content-Security-Policy", "frame-ancestors 'none'");
    response.set("X-Frame-Options", "DENY");
    response.body() = std::move(file);
    response.prepare_payload();
    Send(std::move(response));
}

template <class Response>
void HttpSession::Send(Response response) {
    response.set(http::field::server, "tessera");
    response.keep_alive(false);
    auto shared = std::make_shared<Response>(std::move(response));
    http::async_write(m_stream, *shared, [self = shared_from_this(), shared](beast::error_code, size_t) {
        beast::error_code ignored;
        self->m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    });
}

void HttpSession::Refuse(unsigned status, const std::string& why, const std::optional<std::string>& origin) {
    // Only the reason goes to the log, nothing the page sent.
    std::cerr << "tessera serve: refused (" << status << "): " << why << '\n';
    http::response<http::string_body> response{static_cast<http::status>(status), 11};
    if (origin) AllowOrigin(response, *origin);
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = std::string(http::obsolete_reason(static_cast<http::status>(status))) + "\n";
    response.prepare_payload();
    Send(std::move(response));
}

}  // namespace bridge
