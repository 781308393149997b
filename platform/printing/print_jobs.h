#pragma once
// The jobs this process has begun on a scheduler and not yet handed over or
// cancelled, so that a host stopped by a signal can cancel them from a
// thread of its own, and the job a host's last print handed to the
// scheduler, which lp-like hosts announce.

#include <optional>
#include <string>

namespace printing {

struct JobReference {
    std::string server;  // the scheduler, as CurrentScheduler() names it
    std::string queue;
    int id = 0;
};

// Kept by the printer device context as its job begins and ends.
void JobBegun(const JobReference& job);
void JobEnded(int id, bool handedOver);

// The last job a print handed to the scheduler in this process.
std::optional<JobReference> LastHandedOverJob();

// Cancels every job begun and not ended, each over a connection of its own
// to its scheduler. Safe to call from any thread while a print runs.
void CancelJobsInProgress();

}  // namespace printing
