#pragma once
// The worker process of one page: it creates and runs that page's objects,
// with its own message queue, host handlers, settings and private temporary
// folder, and talks to the bridge over a relay channel (relay_channel.h).
// It ends, removing its temporary folder, when the page's connection closes.

namespace bridge {

// Serves the page on relay socket `fd` until the bridge closes it; returns
// the exit status.
int RunWorker(int fd);

}  // namespace bridge
