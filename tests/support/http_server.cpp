/*
 * Runs two loopback test servers. HttpServer sends every GET to one handler, which logs the
 * request, copies the matching Route under m_mutex, then answers by the route's Kind, mostly
 * through httplib content providers that write the shared body piece by piece. The Serve*,
 * Redirect and AddRoute methods only build and store Routes, so paths can change while the
 * listener thread runs. Stalling and endless answers watch m_stopped, which the destructor sets
 * before stopping the server. RawHttpCapture instead runs its own accept loop on a thread, keeps
 * each request head verbatim, and ends when a byte arrives on its wake pipe.
 */
#include "tests/support/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace testsupport {
namespace {

// The most bytes one fixed-body provider call writes, one MiB, and also the size of each block of
// zeros an endless answer sends.
constexpr size_t kWritePiece = 1 << 20;
// A stalled answer gives up on its own after this, should a client never leave.
constexpr std::chrono::seconds kLongestStall{60};

// An absent header gives nullopt, so a request without User-Agent stays distinct from one that
// carries a value.
std::optional<std::string> HeaderOf(const httplib::Request& request, const char* name) {
    if (!request.has_header(name)) return std::nullopt;
    return request.get_header_value(name);
}

}  // namespace

HttpServer::HttpServer() : m_server(std::make_unique<httplib::Server>()) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Route route;
        bool found = false;
        {
            std::lock_guard lock(m_mutex);
            // The request is logged before the route lookup, so requests to unknown paths still
            // show in Requests() and RequestCount().
            m_requests.push_back({request.path, HeaderOf(request, "User-Agent"),
                                  request.get_header_value("Cache-Control"), request.get_header_value("Pragma")});
            auto it = m_routes.find(request.path);
            if (it != m_routes.end()) {
                // The Route is copied under the lock, so a concurrent AddRoute on the same path
                // cannot change it while this answer is being written.
                route = it->second;
                found = true;
            }
        }
        if (!found) {
            response.status = 404;
            response.set_content("no such path", "text/plain");
            return;
        }
        response.status = route.status;
        // Every provider lambda captures this shared_ptr, which keeps the bytes alive after the
        // handler returns, even if the route is replaced meanwhile.
        const std::shared_ptr<const std::string> body = route.body;
        switch (route.kind) {
        case Kind::Fixed:
            // An empty fixed body is set as plain content, so no provider is installed for zero
            // bytes.
            if (body->empty()) {
                response.set_content("", route.contentType);
                break;
            }
            response.set_content_provider(body->size(), route.contentType,
                                          [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                              // httplib passes the offset and how much is still
                                              // wanted; each call writes at most kWritePiece from
                                              // there, and the next call comes with the offset
                                              // moved on.
                                              return sink.write(body->data() + offset, std::min(length, kWritePiece));
                                          });
            break;
        case Kind::Slow:
            response.set_content_provider(
                body->size(), "text/plain",
                [body, route](size_t offset, size_t length, httplib::DataSink& sink) {
                    // The pause comes before every piece, the first included: a 10-byte body in
                    // pieces of 4 with a 100 ms pause takes three calls (4, 4 and 2 bytes) and
                    // about 300 ms.
                    std::this_thread::sleep_for(route.pause);
                    return sink.write(body->data() + offset, std::min(length, route.pieceSize));
                });
            break;
        case Kind::Stall:
            response.set_content_provider(route.declaredLength, "text/plain",
                                          [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                                              // The first call sends the prefix; each later call,
                                              // or the first one when the prefix is empty, blocks
                                              // until the destructor sets m_stopped or
                                              // kLongestStall passes, then returns false so the
                                              // connection drops short of the announced length.
                                              if (offset == 0 && !body->empty()) return sink.write(body->data(), body->size());
                                              std::unique_lock lock(m_mutex);
                                              // Waiting releases m_mutex, so other requests and
                                              // the accessors can still take the lock during the
                                              // stall.
                                              m_stopping.wait_for(lock, kLongestStall, [this] { return m_stopped; });
                                              return false;
                                          });
            break;
        case Kind::Drop:
            // The whole body's size is announced but only declaredLength bytes are written: a
            // 100-byte body with sentBytes 40 writes 40 bytes, and the next call, at offset 40,
            // returns false so the connection closes 60 bytes short.
            response.set_content_provider(body->size(), "text/plain",
                                          [body, route](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset >= route.declaredLength) return false;
                                              return sink.write(body->data() + offset, route.declaredLength - offset);
                                          });
            break;
        case Kind::Endless:
            // Chunked output announces no length; after the prefix each call writes one block of
            // zeros, until m_stopped is set or sink.write reports failure.
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this, body](size_t offset, httplib::DataSink& sink) {
                                                      if (offset == 0 && !body->empty()) return sink.write(body->data(), body->size());
                                                      // One static block of zeros serves every call of
                                                      // every endless route.
                                                      static const std::string zeros(kWritePiece, '\0');
                                                      {
                                                          std::lock_guard lock(m_mutex);
                                                          if (m_stopped) return false;
                                                      }
                                                      return sink.write(zeros.data(), zeros.size());
                                                  });
            break;
        case Kind::Redirect:
            response.set_header("Location", route.location);
            response.set_content("moved", "text/plain");
            break;
        }
    };
    // Every path reaches this one handler, which does its own exact match against m_routes.
    m_server->Get(".*", handler);
    // One request per connection, so each request arrives on a fresh connection.
    m_server->set_keep_alive_max_count(1);
    // Any value not above zero is taken as a failed bind.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("the test HTTP server could not bind a loopback port");
    // The constructor then waits until the server runs, so a test can send requests as soon as it
    // returns.
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// m_stopped is set and waiters woken before stop(), so a stalled provider returns at once rather
// than after kLongestStall and an endless one ends on its next call; only then is the listener
// thread joined.
HttpServer::~HttpServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_stopping.notify_all();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string HttpServer::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

void HttpServer::AddRoute(const std::string& path, Route route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

// AddRoute replaces any route already stored for the path, here and in the other route builders.
void HttpServer::Serve(const std::string& path, std::string body, int status, std::string contentType) {
    Route route;
    route.body = std::make_shared<const std::string>(std::move(body));
    route.status = status;
    route.contentType = std::move(contentType);
    AddRoute(path, std::move(route));
}

void HttpServer::ServeSlowly(const std::string& path, std::string body, size_t pieceSize,
                             std::chrono::milliseconds pause) {
    Route route;
    route.kind = Kind::Slow;
    route.body = std::make_shared<const std::string>(std::move(body));
    // A piece size of 0 becomes 1, since a zero-byte write would never move the offset on.
    route.pieceSize = std::max<size_t>(pieceSize, 1);
    route.pause = pause;
    AddRoute(path, std::move(route));
}

void HttpServer::ServeStalling(const std::string& path, std::string prefix, size_t declaredLength) {
    Route route;
    route.kind = Kind::Stall;
    route.body = std::make_shared<const std::string>(std::move(prefix));
    // The announced length stays above the prefix size: prefix "abc" with declaredLength 2
    // announces 4, so the answer can never be complete after the prefix.
    route.declaredLength = std::max(declaredLength, route.body->size() + 1);
    AddRoute(path, std::move(route));
}

void HttpServer::ServeDropping(const std::string& path, std::string body, size_t sentBytes) {
    Route route;
    route.kind = Kind::Drop;
    // Taken before body is moved into the shared string.
    route.declaredLength = std::min(sentBytes, body.size());
    route.body = std::make_shared<const std::string>(std::move(body));
    AddRoute(path, std::move(route));
}

void HttpServer::ServeEndless(const std::string& path, std::string prefix) {
    Route route;
    route.kind = Kind::Endless;
    route.body = std::make_shared<const std::string>(std::move(prefix));
    AddRoute(path, std::move(route));
}

void HttpServer::Redirect(const std::string& path, const std::string& location, int status) {
    Route route;
    route.kind = Kind::Redirect;
    route.body = std::make_shared<const std::string>();
    route.status = status;
    route.location = location;
    AddRoute(path, std::move(route));
}

// A copy taken under the lock, so the caller can read it while requests keep arriving.
std::vector<HttpServer::Request> HttpServer::Requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

size_t HttpServer::RequestCount() const {
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

std::optional<HttpServer::Request> HttpServer::LastRequest() const {
    std::lock_guard lock(m_mutex);
    if (m_requests.empty()) return std::nullopt;
    return m_requests.back();
}

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back before
// the socket is closed.
int HttpServer::ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("no loopback port");
    }
    int port = ntohs(address.sin_port);
    ::close(fd);  // bound but never listening: connections are refused
    return port;
}

}  // namespace testsupport

namespace testsupport {

// sin_port stays zero from the value initialisation, so the kernel chooses the port read back by
// getsockname. The pipe only serves to wake Run out of select.
RawHttpCapture::RawHttpCapture(std::string body) : m_body(std::move(body)) {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int wake[2];
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 || ::pipe(wake) != 0) {
        // The pipe is created last in the chain, so on any failure only the listener can be open.
        if (m_listener >= 0) ::close(m_listener);
        throw std::runtime_error("the capture server could not listen on loopback");
    }
    m_wakeRead = wake[0];
    m_wakeWrite = wake[1];
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

// One byte on the wake pipe makes Run return; the descriptors are closed only after the join, so
// Run never uses a closed one.
RawHttpCapture::~RawHttpCapture() {
    char stop = 1;
    (void)!::write(m_wakeWrite, &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_wakeRead);
    ::close(m_wakeWrite);
}

std::string RawHttpCapture::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<std::string> RawHttpCapture::Heads() const {
    std::lock_guard lock(m_mutex);
    return m_heads;
}

// Applies to connections answered after this call; m_body is then no longer sent.
void RawHttpCapture::AnswerRaw(std::string bytes) {
    std::lock_guard lock(m_mutex);
    m_raw = std::move(bytes);
}

// Connections are served one at a time on this thread; select waits on the listener and the wake
// pipe together, with no timeout.
void RawHttpCapture::Run() {
    for (;;) {
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(m_listener, &ready);
        FD_SET(m_wakeRead, &ready);
        if (::select(std::max(m_listener, m_wakeRead) + 1, &ready, nullptr, nullptr, nullptr) < 0) return;
        // The wake pipe wins, so once the destructor has written, connections still pending are
        // not answered.
        if (FD_ISSET(m_wakeRead, &ready)) return;
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string head;
        char buffer[4096];
        // Reads until the blank line ending the head, or until the peer closes or recv fails.
        while (head.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(m_mutex);
            // Kept up to and including the blank line; bytes read past it are not stored.
            m_heads.push_back(head.substr(0, head.find("\r\n\r\n") + 4));
        }
        // The default answer: 200 with m_body and its length, Connection: close, and the
        // connection closed after this single send.
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) +
                             "\r\nConnection: close\r\n\r\n" + m_body;
        {
            std::lock_guard lock(m_mutex);
            // m_raw is read under the lock because AnswerRaw may set it from a test thread.
            if (m_raw) answer = *m_raw;
        }
        (void)!::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
    }
}

}  // namespace testsupport
