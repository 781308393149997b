#pragma once
// Whose process is at the other end of a loopback TCP connection. Every
// local account can reach the bridge's port; only the bridge's own user's
// programs may be served by it.

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>

#include <optional>

namespace bridge {

// The owner of the peer's socket of the connection from `peer` to `local`
// (as this end sees them), asked of the kernel's socket diagnostics;
// /proc/net/tcp{,6} when those are not available. Nullopt when neither
// knows the socket (the peer already closed it).
std::optional<uid_t> PeerOwner(const boost::asio::ip::tcp::endpoint& peer, const boost::asio::ip::tcp::endpoint& local);

}  // namespace bridge
