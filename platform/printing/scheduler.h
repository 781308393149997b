#pragma once
// Which CUPS scheduler this thread talks to: by default the one CUPS_SERVER
// or the user's client configuration names; a host may name another
// ("host:port" or a socket path), as `lp -h` does.

#include <string>

namespace printing {

// Empty goes back to the default.
void UseScheduler(const std::string& server);
// The scheduler in force on this thread.
std::string CurrentScheduler();

}  // namespace printing
