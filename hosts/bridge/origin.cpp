/*
 * Parses and checks the origin and host strings the bridge receives. SplitHostPort is the shared
 * core: it lower-cases the host and accepts either a bracketed IPv6 literal or a run of letters,
 * digits, '-', '.' and '_'. It also reads an optional port from 1 to 65535. NormaliseOrigin adds
 * the scheme and default-port rules on top, and IsLoopbackHost adds the loopback test with an
 * exact port. IsLoopbackPeer looks at a connection's address rather than any text.
 */
#include "hosts/bridge/origin.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace bridge {
namespace {

// Origins and Host headers come from web pages: a longer one is refused unread.
constexpr size_t kLongestOrigin = 1024;

std::string Lower(std::string_view text) {
    std::string out(text);
    // Each byte goes through unsigned char because tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsHostChar(char c) {
    // The same unsigned char conversion keeps isalnum defined for bytes above 127.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '.' || c == '_';
}

// "host[:port]" split; the host of an IPv6 literal keeps its brackets.
// False when the text is not of that shape.
bool SplitHostPort(std::string_view text, std::string& host, std::optional<unsigned>& port) {
    std::string_view rest;
    if (text.starts_with('[')) {
        // The first ']' ends the host: "[::1]:8741" gives host "[::1]" and rest ":8741".
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        host = Lower(text.substr(0, close + 1));
        const std::string inner = host.substr(1, host.size() - 2);
        in6_addr address{};
        // The bracketed text must parse as an IPv6 address, so "[]" or "[example]" fails.
        if (inet_pton(AF_INET6, inner.c_str(), &address) != 1) return false;
        rest = text.substr(close + 1);
    } else {
        const size_t colon = text.find(':');
        // substr(0, npos) takes the whole text when there is no colon. Text with '/', '@' or
        // spaces in the host part fails the character check.
        host = Lower(text.substr(0, colon));
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return false;
        rest = colon == std::string_view::npos ? std::string_view() : text.substr(colon);
    }
    port.reset();
    if (rest.empty()) return true;
    // A size of 2 to 6 means ':' followed by one to five digits. from_chars must then consume
    // every digit, and 0 or anything above 65535 is refused, so ":" and ":99999" both fail.
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) return false;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), value);
    if (error != std::errc() || end != rest.data() + rest.size() || value == 0 || value > 65535) return false;
    port = value;
    return true;
}

}  // namespace

std::optional<std::string> NormaliseOrigin(std::string_view text) {
    if (text.empty() || text.size() > kLongestOrigin) return std::nullopt;
    // Only one trailing slash is dropped: with two, the other reaches the host and fails its
    // character check.
    if (text.ends_with('/')) text.remove_suffix(1);
    const size_t sep = text.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    const std::string scheme = Lower(text.substr(0, sep));
    unsigned defaultPort = 0;
    if (scheme == "http") {
        defaultPort = 80;
    } else if (scheme == "https") {
        defaultPort = 443;
    } else {
        return std::nullopt;
    }
    std::string host;
    std::optional<unsigned> port;
    if (!SplitHostPort(text.substr(sep + 3), host, port)) return std::nullopt;
    std::string origin = scheme + "://" + host;
    if (port && *port != defaultPort) origin += ":" + std::to_string(*port);
    return origin;
}

bool IsLoopbackHost(std::string_view hostHeader, unsigned short port) {
    if (hostHeader.size() > kLongestOrigin) return false;
    std::string host;
    std::optional<unsigned> given;
    if (!SplitHostPort(hostHeader, host, given)) return false;
    if (given.value_or(80) != port) return false;
    // The host is already lower-case here, so "LocalHost:8741" matches as well.
    if (host == "localhost") return true;
    if (host.starts_with('[')) {
        in6_addr address6{};
        const std::string inner = host.substr(1, host.size() - 2);
        return inet_pton(AF_INET6, inner.c_str(), &address6) == 1 && IN6_IS_ADDR_LOOPBACK(&address6);
    }
    in_addr address{};
    // With AF_INET, inet_pton accepts only four dotted decimal parts, so short forms like "127.1"
    // and names like "foo.localhost" fail.
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool IsLoopbackPeer(const boost::asio::ip::address& peer) {
    if (peer.is_v6() && peer.to_v6().is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6()).is_loopback();
    }
    return peer.is_loopback();
}

}  // namespace bridge
