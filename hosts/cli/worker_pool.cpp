#include "hosts/cli/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

#include "hosts/common/command_error.h"
#include "hosts/cli/output_file.h"
#include "hosts/common/report_source.h"

namespace cli {
namespace {

std::vector<std::string>& CommandLine() {
    static std::vector<std::string> line;
    return line;
}

// The worker's command line: this one, with the worker's options after the
// subcommand's name (before any "--" that may follow).
std::vector<std::string> WorkerLine(const std::string& subcommand, const std::string& list, int k, int jobs) {
    std::vector<std::string> line = CommandLine();
    size_t at = 1;
    while (at < line.size() && line[at] != subcommand) at += line[at] == "--registry" ? 2 : 1;
    const std::vector<std::string> added = {kWorkerListOption, list, kWorkerOption,
                                            std::to_string(k) + "/" + std::to_string(jobs)};
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, line.size())), added.begin(), added.end());
    return line;
}

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    std::string pending;  // bytes read, not yet a whole outcome
};

pid_t Start(const std::vector<std::string>& line, int out) {
    std::vector<char*> argv;
    for (const std::string& arg : line) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // A worker does not outlive the run that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(143);
    if (::dup2(out, STDOUT_FILENO) < 0) ::_exit(127);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
}

// Takes the whole outcomes off the front of pending.
void TakeOutcomes(std::string& pending, std::map<size_t, SourceOutcome>& into) {
    for (;;) {
        const size_t end = pending.find('\n');
        if (end == std::string::npos) return;
        SourceOutcome outcome;
        size_t outSize = 0, errSize = 0;
        if (std::sscanf(pending.c_str(), "%zu %d %zu %zu", &outcome.index, &outcome.status, &outSize, &errSize) != 4) {
            pending.clear();  // not ours: what follows cannot be read either
            return;
        }
        if (pending.size() < end + 1 + outSize + errSize) return;
        outcome.out = pending.substr(end + 1, outSize);
        outcome.err = pending.substr(end + 1 + outSize, errSize);
        pending.erase(0, end + 1 + outSize + errSize);
        into[outcome.index] = std::move(outcome);
    }
}

}  // namespace

void KeepCommandLine(int argc, char** argv) { CommandLine().assign(argv, argv + argc); }

void SendOutcome(int fd, const SourceOutcome& outcome) {
    const std::string header = std::to_string(outcome.index) + " " + std::to_string(outcome.status) + " " +
                               std::to_string(outcome.out.size()) + " " + std::to_string(outcome.err.size()) + "\n";
    if (WriteAll(fd, header + outcome.out + outcome.err) != 0) ::_exit(kExitFailed);  // the run that asked has gone
}

void RunWorkers(const SourceList& list, const std::function<void(const SourceOutcome&)>& take) {
    const int jobs = list.Jobs();
    std::vector<Worker> workers(static_cast<size_t>(jobs));
    for (int k = 0; k < jobs; ++k) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw CommandError(SystemReason("--jobs", errno));
        workers[static_cast<size_t>(k)].pid =
            Start(WorkerLine(list.Subcommand(), list.File().string(), k, jobs), ends[1]);
        ::close(ends[1]);
        workers[static_cast<size_t>(k)].fd = ends[0];
        if (workers[static_cast<size_t>(k)].pid < 0) throw CommandError(SystemReason("--jobs", errno));
    }

    std::map<size_t, SourceOutcome> ready;  // come back ahead of their turn
    size_t next = 0;
    auto tellReady = [&] {
        for (auto it = ready.find(next); it != ready.end(); it = ready.find(next)) {
            take(it->second);
            ready.erase(it);
            ++next;
        }
    };
    size_t open = workers.size();
    std::vector<char> buffer(1 << 16);
    while (open > 0) {
        std::vector<pollfd> watched;
        for (const Worker& w : workers) {
            if (w.fd >= 0) watched.push_back({w.fd, POLLIN, 0});
        }
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) continue;
            throw CommandError(SystemReason("--jobs", errno));
        }
        for (Worker& w : workers) {
            if (w.fd < 0) continue;
            const auto polled = std::find_if(watched.begin(), watched.end(), [&](const pollfd& p) { return p.fd == w.fd; });
            if (polled == watched.end() || polled->revents == 0) continue;
            const ssize_t n = ::read(w.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                w.pending.append(buffer.data(), static_cast<size_t>(n));
                TakeOutcomes(w.pending, ready);
                continue;
            }
            ::close(w.fd);
            w.fd = -1;
            --open;
        }
        tellReady();
    }
    for (const Worker& w : workers) {
        int status = 0;
        while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // What a worker that ended early left undone.
    while (next < list.Count()) {
        if (ready.find(next) == ready.end()) {
            ready[next] = {next, kExitFailed, "",
                           "tessera: " + SourceName(list.Source(next)) +
                               ": its worker process ended before making it\n"};
        }
        tellReady();
    }
}

}  // namespace cli
