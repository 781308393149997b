#pragma once
// Web origins as the bridge compares them, the Host header check that
// keeps a rebound DNS name from reaching the bridge, and the peer check that
// keeps other machines out.

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace bridge {

// "scheme://host[:port]" in its normal form: scheme and host in lower case,
// the default port (80 for http, 443 for https) dropped. Only http and https
// origins exist here; anything else (a path, user info, "null", blanks, a
// bad port) is not an origin. A trailing "/" is tolerated, since people
// paste site addresses.
std::optional<std::string> NormaliseOrigin(std::string_view text);

// True when `hostHeader` names this machine's loopback ("localhost",
// 127.0.0.0/8, "[::1]") with exactly `port`; without a port only port 80
// matches.
bool IsLoopbackHost(std::string_view hostHeader, unsigned short port);

// True when a connection's peer is this machine: 127.0.0.0/8 or ::1, also
// as an IPv4-mapped IPv6 address (a dual-stack socket's form).
bool IsLoopbackPeer(const boost::asio::ip::address& peer);

}  // namespace bridge
