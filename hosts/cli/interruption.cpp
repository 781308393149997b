#include "hosts/cli/interruption.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/files/temp_folder.h"
#include "platform/printing/print_jobs.h"

namespace cli {
namespace {

int g_pipe[2] = {-1, -1};

std::timed_mutex g_mutex;
std::vector<std::filesystem::path> g_files;

void OnSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

[[noreturn]] void Stop(int signal) {
    {
        // The main thread holds the lock only for a moment; a stuck one is not waited for.
        std::unique_lock lock(g_mutex, std::chrono::milliseconds(200));
        for (const std::filesystem::path& file : g_files) ::unlink(file.c_str());
    }
    printing::CancelJobsInProgress();
    files::RemoveProcessTempFolder();
    ::_exit(128 + signal);
}

void Watch() {
    unsigned char number = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], &number, 1);
        if (n == 1) Stop(number);
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

}  // namespace

void WatchForInterruption() {
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC) != 0) return;
    std::thread(Watch).detach();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

RemovedOnInterruption::RemovedOnInterruption(std::filesystem::path file) : m_file(std::move(file)) {
    std::lock_guard lock(g_mutex);
    g_files.push_back(m_file);
}

RemovedOnInterruption::~RemovedOnInterruption() {
    std::lock_guard lock(g_mutex);
    auto it = std::find(g_files.begin(), g_files.end(), m_file);
    if (it != g_files.end()) g_files.erase(it);
}

}  // namespace cli
