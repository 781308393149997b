#pragma once
// The bridge's listening sockets: the ones systemd hands over (socket
// activation, LISTEN_FDS from fd 3 for this LISTEN_PID), else its own on
// 127.0.0.1 and, where the machine has IPv6, ::1. Only loopback addresses
// are ever listened on.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

#include <vector>

namespace bridge {

// Marks a socket of the bridge close-on-exec: a worker must not hold it. A
// listening socket a worker held would keep the port taken after the bridge
// is gone, and a page's connection held by another page's worker would
// outlive the bridge. False when the descriptor is not open.
bool CloseOnExec(int fd);

// Fails with 5 when a handed socket is not a listening TCP socket on a
// loopback address, and with 70 when the port cannot be taken. Port 0 takes
// any free port (the same one on both addresses).
std::vector<boost::asio::ip::tcp::acceptor> OpenListeners(boost::asio::io_context& io, unsigned short port);

}  // namespace bridge
