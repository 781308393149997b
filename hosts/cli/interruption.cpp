#include "hosts/cli/interruption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/cli/output_file.h"
#include "platform/files/temp_folder.h"
#include "platform/printing/print_jobs.h"

namespace cli {
namespace {

int g_pipe[2] = {-1, -1};

std::timed_mutex g_mutex;
std::vector<std::filesystem::path> g_files;
int g_record = -1;  // RecordLeftFilesIn

// A record holds entries "+FILE" (waiting) and "-FILE" (gone or in place),
// each ended by a NUL; it is emptied whenever no file waits, so it stays as
// short as the files that wait at once.
constexpr char kWaiting = '+';
constexpr char kDone = '-';
// A record longer than this is no record of ours.
constexpr off_t kLongestRecord = off_t{64} << 20;

// Called with g_mutex held.
void Record(char mark, const std::filesystem::path& file) {
    if (g_record < 0) return;
    if (mark == kDone && g_files.empty()) {
        [[maybe_unused]] const int emptied = ::ftruncate(g_record, 0);
        return;
    }
    [[maybe_unused]] const int error = WriteAll(g_record, mark + file.string() + '\0');
}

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

void RecordLeftFilesIn(int fd) {
    std::lock_guard lock(g_mutex);
    g_record = fd;
}

void RemoveLeftFiles(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0 || st.st_size > kLongestRecord) return;
    std::string record(static_cast<size_t>(st.st_size), '\0');
    const ssize_t n = ::pread(fd, record.data(), record.size(), 0);
    if (n <= 0) return;
    record.resize(static_cast<size_t>(n));
    std::map<std::string, int> waiting;
    // An entry cut short by the kill ends without its NUL: not taken.
    for (size_t at = 0, end; (end = record.find('\0', at)) != std::string::npos; at = end + 1) {
        if (end == at) continue;
        waiting[record.substr(at + 1, end - at - 1)] += record[at] == kWaiting ? 1 : -1;
    }
    for (const auto& [file, count] : waiting) {
        if (count > 0) ::unlink(file.c_str());
    }
}

RemovedOnInterruption::RemovedOnInterruption(std::filesystem::path file) : m_file(std::move(file)) {
    std::lock_guard lock(g_mutex);
    g_files.push_back(m_file);
    Record(kWaiting, m_file);
}

RemovedOnInterruption::~RemovedOnInterruption() {
    std::lock_guard lock(g_mutex);
    auto it = std::find(g_files.begin(), g_files.end(), m_file);
    if (it != g_files.end()) g_files.erase(it);
    Record(kDone, m_file);
}

}  // namespace cli
