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

// True when the scheduler in force cannot be reached at all: the last CUPS
// request of this thread said so, or a connection to it fails now. For
// telling why a look-up found nothing.
bool SchedulerUnreachable();

// What a user is told when it cannot: "cannot reach the print scheduler at
// HOST:PORT" (or its socket path).
std::string UnreachableSchedulerMessage();

}  // namespace printing
