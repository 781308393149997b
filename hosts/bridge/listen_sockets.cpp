#include "hosts/bridge/listen_sockets.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/automation/automation_error.h"

namespace bridge {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr int kFirstHandedFd = 3;
constexpr int kMostHandedFds = 16;

// Returns -1 when the variable is unset, empty, has trailing characters or does not fit an int;
// for example, "3x" gives -1.
int NumberFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr) return -1;
    const std::string_view view(text);
    int value = -1;
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size() ? value : -1;
}

// The sockets systemd handed to this process; none when it handed none.
std::vector<tcp::acceptor> HandedSockets(asio::io_context& io) {
    std::vector<tcp::acceptor> acceptors;
    const int pid = NumberFromEnvironment("LISTEN_PID");
    const int count = NumberFromEnvironment("LISTEN_FDS");
    // They are meant for this process only: the workers must not see them.
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    // The pid must equal this process's own, so variables inherited from a parent that received
    // the sockets are ignored. A count of 0 or a failed parse (-1) means nothing was handed over.
    if (pid != ::getpid() || count <= 0) return acceptors;
    if (count > kMostHandedFds) throw automation::AutomationError(5, "LISTEN_FDS: too many sockets handed over");
    // Handed descriptors are consecutive from 3: with LISTEN_FDS=2 they are 3 and 4.
    for (int fd = kFirstHandedFd; fd < kFirstHandedFd + count; ++fd) {
        // Not open: the checks below fail and say so.
        CloseOnExec(fd);
        int type = 0;
        int listening = 0;
        socklen_t size = sizeof type;
        sockaddr_storage address{};
        socklen_t addressSize = sizeof address;
        const bool stream = ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
        size = sizeof listening;
        // SO_ACCEPTCONN is nonzero only after listen() was called on the socket, so a merely bound
        // socket fails this check.
        const bool accepting = ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0;
        const bool named = ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &addressSize) == 0 &&
                           (address.ss_family == AF_INET || address.ss_family == AF_INET6);
        if (!stream || !accepting || !named) {
            throw automation::AutomationError(5, "Socket " + std::to_string(fd) + " handed over is not a listening TCP socket");
        }
        // The acceptor takes over the descriptor, with a protocol that matches the family the
        // socket is bound to.
        tcp::acceptor acceptor(io, address.ss_family == AF_INET ? tcp::v4() : tcp::v6(), fd);
        if (!acceptor.local_endpoint().address().is_loopback()) {
            throw automation::AutomationError(5, "Socket handed over listens on " +
                                                     acceptor.local_endpoint().address().to_string() +
                                                     ", not on a loopback address");
        }
        acceptors.push_back(std::move(acceptor));
    }
    return acceptors;
}

bool Listen(asio::io_context& io, const tcp::endpoint& endpoint, std::vector<tcp::acceptor>& acceptors,
            boost::system::error_code& ec) {
    tcp::acceptor acceptor(io);
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return false;
    CloseOnExec(acceptor.native_handle());
    // Address reuse lets a restarted bridge bind the port while earlier connections still sit in
    // TIME_WAIT.
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    // v6_only keeps the IPv6 socket to IPv6 alone, apart from the IPv4 socket on the same port.
    if (endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    acceptor.bind(endpoint, ec);
    if (ec) return false;
    acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return false;
    acceptors.push_back(std::move(acceptor));
    return true;
}

}  // namespace

// The flags are read first so that FD_CLOEXEC is added to them, not set in their place.
bool CloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

std::vector<tcp::acceptor> OpenListeners(asio::io_context& io, unsigned short port) {
    std::vector<tcp::acceptor> acceptors = HandedSockets(io);
    // Handed sockets replace the bridge's own entirely; the port argument is then not used.
    if (!acceptors.empty()) return acceptors;
    boost::system::error_code ec;
    if (!Listen(io, tcp::endpoint(asio::ip::address_v4::loopback(), port), acceptors, ec)) {
        throw automation::AutomationError(70, "Permission denied: cannot listen on 127.0.0.1:" + std::to_string(port) +
                                                  " (" + ec.message() + ")");
    }
    // IPv6 is optional; the same port as IPv4, also when the system chose it.
    const unsigned short chosen = acceptors.front().local_endpoint().port();
    Listen(io, tcp::endpoint(asio::ip::address_v6::loopback(), chosen), acceptors, ec);
    return acceptors;
}

}  // namespace bridge
