#include "hosts/bridge/server.h"

#include <malloc.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "hosts/bridge/bridge_state.h"
#include "hosts/bridge/http_session.h"
#include "hosts/bridge/listen_sockets.h"
#include "platform/settings/settings.h"

namespace bridge {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

void Accept(BridgeState& state, tcp::acceptor& acceptor) {
    acceptor.async_accept([&state, &acceptor](boost::system::error_code ec, tcp::socket socket) {
        // Marked before anything runs that could start a worker: this thread starts them all.
        if (!ec && CloseOnExec(socket.native_handle())) std::make_shared<HttpSession>(state, std::move(socket))->Start();
        if (ec != asio::error::operation_aborted) Accept(state, acceptor);
    });
}

void ReapWorkers(BridgeState& state) {
    int status = 0;
    pid_t pid = 0;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) state.workers.erase(pid);
}

void WatchChildren(BridgeState& state, asio::signal_set& children) {
    children.async_wait([&state, &children](boost::system::error_code ec, int) {
        if (ec) return;
        ReapWorkers(state);
        WatchChildren(state, children);
    });
}

// The workers see their channels end and leave, removing their files;
// those that do not leave in time are killed.
void EndWorkers(BridgeState& state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int fd : state.relays) ::shutdown(fd, SHUT_RDWR);
    while (!state.workers.empty() && std::chrono::steady_clock::now() < deadline) {
        ReapWorkers(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (pid_t pid : state.workers) ::kill(pid, SIGKILL);
    ReapWorkers(state);
}

}  // namespace

int RunServer(unsigned short port, std::ostream& out) {
    // The relay and screen buffers of busy pages run to megabytes. glibc
    // raises its mmap threshold after such a buffer is freed, so later ones
    // come from the heap and stay resident after the peak; a fixed threshold
    // maps each large buffer and gives it back when freed. Only this
    // process: workers are separate programs.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The state outlives the context: the context's pending handlers hold
    // the pages' sessions, which give their share back to the state as the
    // context destroys them.
    BridgeState state;
    asio::io_context io(1);
    const settings::Settings& s = settings::Current();
    state.maxMessage = s.bridgeMaxMessage;
    state.maxInFlight = s.bridgeMaxInFlight;
    state.maxConnections = s.bridgeMaxConnections;
    state.maxPdfLinks = static_cast<size_t>(s.bridgeMaxPdfLinks);

    std::vector<tcp::acceptor> acceptors = OpenListeners(io, port);
    for (tcp::acceptor& acceptor : acceptors) {
        const tcp::endpoint at = acceptor.local_endpoint();
        const std::string host = at.address().is_v6() ? "[" + at.address().to_string() + "]" : at.address().to_string();
        out << "tessera serve: listening on http://" << host << ':' << at.port() << '\n';
        Accept(state, acceptor);
    }
    out << "tessera serve: trusted sites are kept in " << state.trust.File().string() << '\n' << std::flush;

    asio::signal_set children(io, SIGCHLD);
    WatchChildren(state, children);
    asio::signal_set stop(io, SIGINT, SIGTERM);
    stop.async_wait([&io](boost::system::error_code, int) { io.stop(); });
    ::signal(SIGPIPE, SIG_IGN);
    io.run();
    EndWorkers(state);
    return 0;
}

}  // namespace bridge
