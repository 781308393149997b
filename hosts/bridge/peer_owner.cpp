#include "hosts/bridge/peer_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/descriptor.h"

namespace bridge {
namespace {

using tcp = boost::asio::ip::tcp;

// The address in the 16 bytes sock_diag uses: an IPv4 address in the first
// word, an IPv6 one whole (an IPv4-mapped one stays as it is: the kernel
// looks those up among the IPv4 sockets itself).
void PutAddress(const boost::asio::ip::address& address, __be32 (&out)[4]) {
    std::memset(out, 0, sizeof out);
    if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        std::memcpy(out, bytes.data(), bytes.size());
    } else {
        const auto bytes = address.to_v6().to_bytes();
        std::memcpy(out, bytes.data(), bytes.size());
    }
}

// One exact lookup: the socket whose source is the peer and whose
// destination is this end. Nullopt when the kernel has no such interface
// or no such socket.
std::optional<uid_t> AskSockDiag(const tcp::endpoint& peer, const tcp::endpoint& local) {
    files::Descriptor fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (fd.Get() < 0) return std::nullopt;
    timeval wait{1, 0};  // the kernel answers at once; never hang the bridge on it
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = peer.address().is_v4() ? AF_INET : AF_INET6;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(peer.port());
    message.request.id.idiag_dport = htons(local.port());
    PutAddress(peer.address(), message.request.id.idiag_src);
    PutAddress(local.address(), message.request.id.idiag_dst);
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.Get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        return std::nullopt;
    }
    alignas(nlmsghdr) std::array<char, 8192> answer{};
    ssize_t got = 0;
    do {
        got = ::recv(fd.Get(), answer.data(), answer.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) return std::nullopt;
    auto* header = reinterpret_cast<nlmsghdr*>(answer.data());
    for (size_t left = static_cast<size_t>(got); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
        if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // NLMSG_ERROR: no such socket
        if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
        const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
        return found->idiag_uid;
    }
    return std::nullopt;
}

// The kernel's tables write an address as the words of its bytes in this
// machine's order, in hexadecimal, and the port as a hexadecimal number.
std::string ProcAddress(const tcp::endpoint& endpoint) {
    std::ostringstream out;
    out << std::hex << std::uppercase;
    std::array<unsigned char, 16> bytes{};
    size_t size = 4;
    if (endpoint.address().is_v4()) {
        const auto v4 = endpoint.address().to_v4().to_bytes();
        std::memcpy(bytes.data(), v4.data(), 4);
    } else {
        const auto v6 = endpoint.address().to_v6().to_bytes();
        std::memcpy(bytes.data(), v6.data(), 16);
        size = 16;
    }
    for (size_t word = 0; word < size; word += 4) {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + word, 4);
        out.width(8);
        out.fill('0');
        out << value;
    }
    out << ':';
    out.width(4);
    out.fill('0');
    out << endpoint.port();
    return out.str();
}

std::optional<uid_t> AskProc(const tcp::endpoint& peer, const tcp::endpoint& local) {
    std::ifstream table(peer.address().is_v4() ? "/proc/net/tcp" : "/proc/net/tcp6");
    const std::string source = ProcAddress(peer);
    const std::string destination = ProcAddress(local);
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, from, to, state, queues, timer, retransmits;
        long uid = -1;
        if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (from == source && to == destination) return static_cast<uid_t>(uid);
    }
    return std::nullopt;
}

}  // namespace

std::optional<uid_t> PeerOwner(const tcp::endpoint& peer, const tcp::endpoint& local) {
    if (std::optional<uid_t> owner = AskSockDiag(peer, local)) return owner;
    return AskProc(peer, local);
}

}  // namespace bridge
