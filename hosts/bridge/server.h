#pragma once
// `tessera serve`: the loopback HTTP and WebSocket server of the web host.

#include <ostream>

namespace bridge {

// Serves until SIGINT or SIGTERM; writes "listening on URL" lines to `out`
// once the sockets are open. Returns the exit status.
int RunServer(unsigned short port, std::ostream& out);

}  // namespace bridge
