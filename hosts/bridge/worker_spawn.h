#pragma once
// Starts the worker process of one page: this program again, as
// "tessera serve --worker", with its end of a fresh socket pair as fd 3.

#include <sys/types.h>

namespace bridge {

inline constexpr int kWorkerRelayFd = 3;

struct SpawnedWorker {
    pid_t pid = -1;
    int relayFd = -1;  // the bridge's end, close-on-exec
};

// Fails with 429 when the process cannot be started.
SpawnedWorker SpawnWorker();

}  // namespace bridge
