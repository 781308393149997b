#include "hosts/cli/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string_view>

#include "hosts/cli/interruption.h"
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
std::vector<std::string> WorkerLine(const std::string& subcommand, const std::string& list, const WorkerShare& share) {
    std::vector<std::string> line = CommandLine();
    size_t at = 1;
    while (at < line.size() && line[at] != subcommand) at += line[at] == "--registry" ? 2 : 1;
    const std::vector<std::string> added = {kWorkerListOption, list, kWorkerOption, share.Text()};
    line.insert(line.begin() + static_cast<std::ptrdiff_t>(std::min(at + 1, line.size())), added.begin(), added.end());
    return line;
}

struct Worker {
    pid_t pid = -1;
    int fd = -1;          // its answers
    int left = -1;        // the files it would leave (RemovedOnInterruption)
    std::string pending;  // bytes read, not yet a whole outcome
    const char* lost = "its worker process ended before making it";
};

pid_t Start(const std::vector<std::string>& line, const WorkerShare& share) {
    std::vector<char*> argv;
    for (const std::string& arg : line) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // A worker does not outlive the run that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(143);
    // Its answers and its list of files to remove pass to it; standard
    // output stays the run's, so what a source writes there is not taken
    // for an answer.
    if (::fcntl(share.answers, F_SETFD, 0) != 0 || ::fcntl(share.left, F_SETFD, 0) != 0) ::_exit(127);
    ::execv("/proc/self/exe", argv.data());
    ::_exit(127);
}

// A number of the header of an outcome, which holds nothing else.
template <typename Number>
bool ReadNumber(std::string_view& header, Number& number) {
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), number);
    if (error != std::errc() || end == header.data()) return false;
    header.remove_prefix(static_cast<size_t>(end - header.data()));
    if (!header.empty() && header.front() == ' ') header.remove_prefix(1);
    return true;
}

// Takes the whole outcomes off the front of pending: false when pending
// holds what is no outcome of this worker's share, or one told already.
bool TakeOutcomes(std::string& pending, std::map<size_t, SourceOutcome>& into, size_t told, const WorkerShare& share,
                  size_t count) {
    for (;;) {
        const size_t end = pending.find('\n');
        if (end == std::string::npos) return true;
        SourceOutcome outcome;
        size_t outSize = 0, errSize = 0;
        std::string_view header(pending.data(), end);
        if (!ReadNumber(header, outcome.index) || !ReadNumber(header, outcome.status) || !ReadNumber(header, outSize) ||
            !ReadNumber(header, errSize) || !header.empty() || outcome.index >= count || outcome.index < told ||
            outcome.index % static_cast<size_t>(share.every) != static_cast<size_t>(share.first) ||
            into.count(outcome.index) != 0) {
            return false;
        }
        if (pending.size() - end - 1 < outSize || pending.size() - end - 1 - outSize < errSize) return true;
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

std::string WorkerShare::Text() const {
    return std::to_string(first) + "/" + std::to_string(every) + "/" + std::to_string(answers) + "/" +
           std::to_string(left);
}

std::optional<WorkerShare> WorkerShare::Read(const std::string& text) {
    WorkerShare share;
    char end = 0;
    const int read =
        std::sscanf(text.c_str(), "%d/%d/%d/%d%c", &share.first, &share.every, &share.answers, &share.left, &end);
    if (read != 4 || share.every < 1 || share.first < 0 || share.first >= share.every || share.answers < 0 || share.left < 0) {
        return std::nullopt;
    }
    return share;
}

void RunWorkers(const SourceList& list, const std::function<void(const SourceOutcome&)>& take) {
    const int jobs = list.Jobs();
    std::vector<Worker> workers(static_cast<size_t>(jobs));
    struct Closer {
        std::vector<Worker>& workers;
        ~Closer() {
            for (const Worker& w : workers) {
                if (w.fd >= 0) ::close(w.fd);
                if (w.left >= 0) ::close(w.left);
            }
        }
    } closer{workers};
    auto share = [&](size_t k) { return WorkerShare{static_cast<int>(k), jobs, -1, workers[k].left}; };
    for (size_t k = 0; k < workers.size(); ++k) {
        Worker& w = workers[k];
        const std::filesystem::path left = list.File().parent_path() / ("left-" + std::to_string(k));
        w.left = ::open(left.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (w.left < 0) throw CommandError(SystemReason(left.string(), errno));
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw CommandError(SystemReason("--jobs", errno));
        WorkerShare its = share(k);
        its.answers = ends[1];
        w.pid = Start(WorkerLine(list.Subcommand(), list.File().string(), its), its);
        ::close(ends[1]);
        w.fd = ends[0];
        if (w.pid < 0) throw CommandError(SystemReason("--jobs", errno));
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
                if (TakeOutcomes(w.pending, ready, next, share(static_cast<size_t>(&w - workers.data())),
                                 list.Count())) {
                    continue;
                }
            }
            // An answer that cannot be read fails the sources it would have
            // told, and every later one of the worker's: it is stopped.
            if (n > 0 || !w.pending.empty()) {
                w.lost = "its worker process answered what cannot be read";
                ::kill(w.pid, SIGTERM);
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
        // A worker killed outright leaves its hidden temporaries beside its outputs.
        RemoveLeftFiles(w.left);
    }
    // What a worker that ended early left undone.
    while (next < list.Count()) {
        if (ready.find(next) == ready.end()) {
            ready[next] = {next, kExitFailed, "",
                           "tessera: " + SourceName(list.Source(next)) + ": " +
                               workers[next % workers.size()].lost + "\n"};
        }
        tellReady();
    }
}

}  // namespace cli
