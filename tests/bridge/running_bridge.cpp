/*
 * Runs a real `tessera serve` as a child process and gives tests ways to talk to it. RunningBridge
 * makes a temporary folder holding the trust store, forks the bridge with its config home pointed
 * there, and reads the chosen port from its first line of output. HttpRequest sends single HTTP
 * requests to that port. PageClient holds one WebSocket connection that sends an Origin and
 * decodes text replies as JSON and binary messages as screen events. ChildrenOf and ProcessAlive
 * inspect the processes the bridge leaves behind.
 */
#include "running_bridge.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/run_tessera.h"

extern char** environ;

namespace bridgetest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
namespace fs = std::filesystem;

fs::path NewFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessera-bridge-test-XXXXXX").string();
    // mkdtemp writes the generated name into the string's own buffer, so the pattern returned
    // afterwards is the created folder.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return pattern;
}

}  // namespace

RunningBridge::RunningBridge(std::vector<std::string> trusted, std::vector<std::string> env) : m_folder(NewFolder()) {
    fs::create_directories(m_folder / "config" / "tessera");
    {
        // The scope closes the stream, so the origins are on disk before the bridge starts.
        std::ofstream store(m_folder / "config" / "tessera" / "trusted-origins");
        for (const auto& origin : trusted) store << origin << '\n';
    }
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    const std::string stdoutFile = (m_folder / "serve.out").string();
    const std::string stderrFile = (m_folder / "serve.err").string();
    std::vector<std::string> envStrings;
    // Matches an inherited entry against env by its name including '=', so "PATH=" does not match
    // "PATH2=...".
    const auto given = [&env](std::string_view entry) {
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(env.begin(), env.end(), [name](const std::string& e) { return e.starts_with(name); });
    };
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        // Inherited XDG_CONFIG_HOME and TESSERA_BRIDGE_* settings, and any name env sets, are
        // dropped so each appears only once, with this test's value.
        if (entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("TESSERA_BRIDGE_") || given(entry)) continue;
        envStrings.emplace_back(entry);
    }
    // The bridge then finds its trust store at <folder>/config/tessera/trusted-origins, the file
    // written above.
    envStrings.push_back("XDG_CONFIG_HOME=" + (m_folder / "config").string());
    for (auto& e : env) envStrings.push_back(e);
    const std::string program = std::string(TESSERA_BINARY_DIR) + "/bin/tessera";

    m_pid = ::fork();
    // In the child, stdout goes to the pipe and stderr to serve.err, so Log can read it later.
    // _exit after a failed execve skips the parent's exit handlers.
    if (m_pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int err = ::open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, STDERR_FILENO);
        ::close(out[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("serve"),
                                const_cast<char*>("--port"), const_cast<char*>("0"), nullptr};
        std::vector<char*> envp;
        for (auto& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // "tessera serve: listening on http://127.0.0.1:PORT"
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const size_t colon = line.rfind(':');
    if (line.find("listening on http://127.0.0.1:") == std::string::npos || colon == std::string::npos) {
        throw std::runtime_error("tessera serve did not start: " + line + " " + ReadAll(stderrFile));
    }
    // --port 0 lets the system choose a free port, so the printed line is the only place the port
    // is found.
    m_port = static_cast<unsigned short>(std::stoi(line.substr(colon + 1)));
}

RunningBridge::~RunningBridge() {
    // Stop sets m_pid to -1, so a bridge already stopped is not signalled again.
    if (m_pid > 0) Stop(SIGTERM);
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_folder, ec);
}

int RunningBridge::Stop(int signal) {
    ::kill(m_pid, signal);
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the status returned is the bridge's real
    // exit.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return status;
}

std::string RunningBridge::Log() const { return ReadAll(m_folder / "serve.err"); }

HttpAnswer HttpRequest(unsigned short port, const std::string& method, const std::string& target,
                       const std::map<std::string, std::string>& headers) {
    asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    // Version 11 is HTTP/1.1. The Host header is set to the loopback address and port, and a
    // caller's header of the same name replaces it.
    http::request<http::empty_body> request{http::string_to_verb(method), target, 11};
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Bodies up to 64 MiB are accepted, well above the parser's default limit.
    parser.body_limit(64 << 20);
    // A HEAD reply carries a Content-Length but no body, so the parser is told not to wait for
    // one.
    if (method == "HEAD") parser.skip(true);
    stream.expires_after(std::chrono::seconds(30));
    http::read(stream, buffer, parser);
    HttpAnswer answer;
    answer.status = static_cast<int>(parser.get().result_int());
    answer.body = parser.get().body();
    // Every response header is copied; when a name repeats, the last value wins.
    for (const auto& field : parser.get()) answer.headers[std::string(field.name_string())] = std::string(field.value());
    return answer;
}

PageClient::PageClient(unsigned short port, const std::optional<std::string>& origin, const std::string& host)
    : m_ws(m_io) {
    beast::get_lowest_layer(m_ws).connect(tcp::endpoint(asio::ip::address_v4::loopback(), port));
    // Without an origin, no Origin header is sent at all, unlike a browser, which always sends
    // one.
    m_ws.set_option(beast::websocket::stream_base::decorator([origin](beast::websocket::request_type& request) {
        if (origin) request.set(http::field::origin, *origin);
    }));
    // Zero lifts Beast's limit on message size, since screen messages can be large.
    m_ws.read_message_max(0);
    beast::get_lowest_layer(m_ws).expires_after(std::chrono::seconds(30));
    m_ws.handshake(host.empty() ? "127.0.0.1:" + std::to_string(port) : host, "/");
    // The 30-second limit covers only the handshake; each Receive sets its own.
    beast::get_lowest_layer(m_ws).expires_never();
    // The first message after the upgrade is kept as the hello, so later Receive calls start after
    // it.
    m_hello = Receive();
}

void PageClient::SendText(const std::string& text) {
    m_ws.text(true);
    m_ws.write(asio::buffer(text));
}

nlohmann::json PageClient::Receive(std::chrono::milliseconds timeout) {
    // The previous message is dropped from the reused buffer, so it holds only the new one.
    m_buffer.consume(m_buffer.size());
    beast::get_lowest_layer(m_ws).expires_after(timeout);
    m_ws.read(m_buffer);
    beast::get_lowest_layer(m_ws).expires_never();
    const std::string_view message(static_cast<const char*>(m_buffer.data().data()), m_buffer.size());
    // Binary frames are screen events and text frames are JSON.
    if (m_ws.got_binary()) return ParseScreenMessage(message);
    return nlohmann::json::parse(message);
}

nlohmann::json PageClient::Request(nlohmann::json request, std::chrono::milliseconds timeout) {
    const int id = m_nextId++;
    request["id"] = id;
    Send(request);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Each wait gets only the time left before the overall deadline, so a stream of events
        // cannot extend it.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error("no reply");
        nlohmann::json message = Receive(left);
        // Events that arrive before the reply are queued in order for Events(). Replies with other
        // ids, or with none, are dropped.
        if (message.contains("event")) {
            m_events.push_back(std::move(message));
            continue;
        }
        if (message.value("id", 0) == id) return message;
    }
}

int PageClient::Create(const std::string& progId) {
    nlohmann::json reply = Request({{"op", "create"}, {"progId", progId}});
    if (!reply.contains("result")) throw std::runtime_error("create failed: " + reply.dump());
    return reply["result"]["object"].get<int>();
}

nlohmann::json PageClient::Call(int object, const std::string& name, nlohmann::json args) {
    return Request({{"op", "call"}, {"object", object}, {"name", name}, {"args", std::move(args)}});
}

void PageClient::Close() {
    beast::error_code ec;
    m_ws.close(beast::websocket::close_code::normal, ec);
}

nlohmann::json ParseScreenMessage(std::string_view message) {
    if (message.size() < 4) throw std::runtime_error("screen message without its header");
    uint32_t headSize = 0;
    // The first four bytes give the JSON header's length, least significant byte first; for
    // example, 2a 01 00 00 is 298.
    for (int i = 0; i < 4; ++i) headSize |= static_cast<uint32_t>(static_cast<unsigned char>(message[i])) << (8 * i);
    // The comparisons subtract from the message size rather than adding to the offset, so a huge
    // header length cannot wrap around.
    if (headSize > message.size() - 4) throw std::runtime_error("screen header longer than its message");
    nlohmann::json event = nlohmann::json::parse(message.substr(4, headSize));
    size_t at = 4 + headSize;
    for (nlohmann::json& part : event.at("parts")) {
        const size_t size = part.at("size").get<size_t>();
        if (size > message.size() - at) throw std::runtime_error("screen part beyond its message");
        part["png"] = nlohmann::json::binary(std::vector<uint8_t>(message.begin() + static_cast<std::ptrdiff_t>(at),
                                                                   message.begin() + static_cast<std::ptrdiff_t>(at + size)));
        at += size;
    }
    // Bytes left after the last part also make the message invalid.
    if (at != message.size()) throw std::runtime_error("screen message longer than its parts");
    return event;
}

// Signal 0 only checks that the process exists and may be signalled, so a zombie still counts as
// alive.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0; }

std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        // Only the numbered entries of /proc are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The command name in parentheses may contain spaces or ')', so parsing starts after the
        // last ')'. The state and the parent pid follow it. A process that ended mid-scan yields
        // an empty line and is skipped.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t ppid = 0;
        rest >> state >> ppid;
        if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
    }
    return children;
}

}  // namespace bridgetest
