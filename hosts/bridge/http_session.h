#pragma once
// One HTTP request to the bridge: the checks every request passes (a
// loopback peer, a Host header naming the bridge's own loopback address and
// port), then the routes: the WebSocket upgrade of a trusted page, the CORS
// and private-network preflight, /tessera.js, and the PDF links.

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <memory>
#include <optional>
#include <string>

#include "hosts/bridge/bridge_state.h"

namespace bridge {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(BridgeState& state, boost::asio::ip::tcp::socket socket);
    void Start();

private:
    using Request = boost::beast::http::request<boost::beast::http::empty_body>;
    void OnRequest();
    // The trusted origin of the request in normal form; nullopt when it
    // names none or one the user did not trust.
    std::optional<std::string> TrustedOrigin(const Request& request) const;
    void Upgrade(Request request);
    void Busy(Request request);
    void Preflight(const Request& request);
    void Script(const Request& request);
    void Pdf(const Request& request, const std::string& token);
    template <class Response>
    void Send(Response response);
    // An answer the page of a trusted origin may read carries that origin.
    void Refuse(unsigned status, const std::string& why, const std::optional<std::string>& origin = std::nullopt);

    BridgeState& m_state;
    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::optional<boost::beast::http::request_parser<boost::beast::http::empty_body>> m_parser;
};

}  // namespace bridge
