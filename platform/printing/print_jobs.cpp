/*
 * Keeps a process-wide registry, guarded by one mutex, of the jobs in progress and the last job
 * handed over. JobBegun and JobEnded update it; cancellation empties it before calling the
 * scheduler.
 */
#include "platform/printing/print_jobs.h"

#include "platform/printing/cups_library.h"

#include <mutex>
#include <vector>

namespace printing {
namespace {

struct Jobs {
    std::mutex mutex;
    std::vector<JobReference> inProgress;
    std::optional<JobReference> lastHandedOver;
};

Jobs& Registry() {
    static Jobs jobs;
    return jobs;
}

}  // namespace

void JobBegun(const JobReference& job) {
    Jobs& jobs = Registry();
    std::lock_guard lock(jobs.mutex);
    jobs.inProgress.push_back(job);
}

// Only the first entry with this id is removed; an unknown id changes nothing and leaves
// lastHandedOver as it was.
void JobEnded(int id, bool handedOver) {
    Jobs& jobs = Registry();
    std::lock_guard lock(jobs.mutex);
    for (auto it = jobs.inProgress.begin(); it != jobs.inProgress.end(); ++it) {
        if (it->id != id) continue;
        if (handedOver) jobs.lastHandedOver = *it;
        jobs.inProgress.erase(it);
        return;
    }
}

std::optional<JobReference> LastHandedOverJob() {
    Jobs& jobs = Registry();
    std::lock_guard lock(jobs.mutex);
    return jobs.lastHandedOver;
}

void CancelJobsInProgress() {
    std::vector<JobReference> pending;
    {
        Jobs& jobs = Registry();
        std::lock_guard lock(jobs.mutex);
        // Taking the list out under the lock lets the cancel requests reach the scheduler with the
        // mutex released, and a job cancelled here is no longer found by JobEnded.
        pending.swap(jobs.inProgress);
    }
    for (const JobReference& job : pending) {
        // This thread's own scheduler setting: the printing thread's
        // connection may be in the middle of sending the document.
        Cups().cupsSetServer(job.server.empty() ? nullptr : job.server.c_str());
        Cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, job.queue.c_str(), job.id, 0);
    }
}

}  // namespace printing
