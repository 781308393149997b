#pragma once
// Which CUPS scheduler this thread talks to: by default the one CUPS_SERVER
// or the user's client configuration names; a host may name another
// ("host:port" or a socket path), as `lp -h` does.

#include <string>

struct _http_s;

namespace printing {

// Empty goes back to the default.
void UseScheduler(const std::string& server);
// The scheduler in force on this thread.
std::string CurrentScheduler();

// The one text of a scheduler that cannot be reached or stays silent:
// "cannot reach the print scheduler at HOST:PORT".
std::string UnreachableScheduler();

// A connection of its own to the scheduler in force. Connecting, and every
// wait for the scheduler to take or give bytes, is bounded by the
// printerTimeoutSeconds setting; the whole exchange is not (a long job may
// take long to send). Null when it cannot be reached; the last print error
// then says so. The caller closes it with httpClose.
_http_s* ConnectScheduler();

// True when the scheduler in force cannot be reached at all: the last CUPS
// request of this thread said so, or a connection to it fails now. For
// telling why a look-up found nothing.
bool SchedulerUnreachable();

}  // namespace printing
