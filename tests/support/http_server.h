#pragma once
// A real HTTP server on 127.0.0.1 (an ephemeral port) for tests and
// benchmarks, with faults on demand: fixed bodies with any status, bodies
// sent slowly in pieces, a stall after the first bytes, a connection dropped
// half-way, redirects. It records every request it sees (path, User-Agent,
// cache headers), so a test can tell what was sent and whether a request was
// made at all. Paths may be added while the server runs.

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

class HttpServer {
public:
    struct Request {
        std::string path;
        // nullopt: no User-Agent header, or an empty one (the parser drops
        // empty values; RawHttpCapture shows the exact bytes).
        std::optional<std::string> userAgent;
        std::string cacheControl;
        std::string pragma;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path) const;

    // A fixed answer, with the Content-Type header given.
    void Serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "application/octet-stream");
    // The body in pieces of pieceSize bytes with a pause before each.
    void ServeSlowly(const std::string& path, std::string body, size_t pieceSize, std::chrono::milliseconds pause);
    // Announces declaredLength bytes, sends prefix, then sends nothing more
    // until the client gives up or the server stops.
    void ServeStalling(const std::string& path, std::string prefix, size_t declaredLength);
    // Announces the whole body's length, sends its first sentBytes and closes
    // the connection.
    void ServeDropping(const std::string& path, std::string body, size_t sentBytes);
    // Sends prefix, then zero bytes without end (no length announced) until
    // the client goes away or the server stops.
    void ServeEndless(const std::string& path, std::string prefix);
    // Answers with status and a Location header.
    void Redirect(const std::string& path, const std::string& location, int status = 302);

    std::vector<Request> Requests() const;
    size_t RequestCount() const;
    std::optional<Request> LastRequest() const;

    // A loopback port on which nothing listens.
    static int ClosedPort();

private:
    enum class Kind { Fixed, Slow, Stall, Drop, Redirect, Endless };
    struct Route {
        Kind kind = Kind::Fixed;
        std::shared_ptr<const std::string> body;
        int status = 200;
        size_t pieceSize = 0;
        std::chrono::milliseconds pause{0};
        size_t declaredLength = 0;
        std::string location;
        std::string contentType = "application/octet-stream";
    };

    void AddRoute(const std::string& path, Route route);

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_stopping;
    bool m_stopped = false;
    std::map<std::string, Route> m_routes;
    std::vector<Request> m_requests;
};

// Accepts connections on 127.0.0.1 (an ephemeral port) and keeps each
// request's head (request line and headers) byte for byte, answering every
// one with a fixed 200 body.
class RawHttpCapture {
public:
    explicit RawHttpCapture(std::string body = "ok");
    ~RawHttpCapture();
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    std::string Url(std::string_view path) const;
    std::vector<std::string> Heads() const;
    // From now on answers with exactly these bytes (no status line or
    // headers added), for answers that are not well-formed HTTP.
    void AnswerRaw(std::string bytes);

private:
    void Run();

    std::string m_body;
    std::optional<std::string> m_raw;
    int m_listener = -1;
    int m_port = 0;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heads;
};

}  // namespace testsupport
