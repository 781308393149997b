/*
 * Drives the private scheduler through the private_cupsd.sh script, run without a shell with a
 * verb (start, stop, queue, remove, default) and the scheduler's folder. Start and Shared produce
 * a PrivateCups whose m_server comes from the script's output or the folder's server file; only an
 * object made by Start owns the scheduler, and its destructor stops it and deletes the folder.
 * Jobs reads the capture backend's job-<n>.txt key=value files under capture/<queue>, and
 * WaitForJobs polls that list until enough appear.
 */
#include "tests/support/private_cups.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <thread>

#include "tests/support/run_tessera.h"

namespace fs = std::filesystem;

namespace {

const char* kScript = TESSERA_SOURCE_DIR "/tests/support/private_cupsd.sh";

// Drops trailing newlines and spaces, so the script's final newline does not end up in the server
// name.
std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Runs a program (no shell) and collects its standard output.
bool RunProgram(std::vector<std::string> args, std::string* out) {
    // O_CLOEXEC keeps the pipe out of the executed program except as the standard output installed
    // by dup2.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    // argv points into the strings of args, which is taken by value and outlives the exec.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    // The child puts its standard output on the pipe and runs the program through execvp, which
    // searches PATH; 127 when exec fails.
    if (pid == 0) {
        ::close(pipeFds[0]);
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // The parent reads until end of file, which comes once every write end of the pipe is closed.
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    if (pid < 0) return false;
    // waitpid is retried until it succeeds, for example after an interrupting signal.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    if (out != nullptr) *out = std::move(text);
    // True only for a normal exit with status 0; out is filled even when the program failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The text after the first "key=" up to the end of its line, empty when the key is absent: key
// "copies" in "job=7\ncopies=2" gives "2", and the last line needs no newline because substr stops
// at the end.
std::string Value(const std::string& text, const std::string& key) {
    size_t at = text.find(key + "=");
    if (at == std::string::npos) return {};
    at += key.size() + 1;
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

// Only these three folders are checked, not PATH.
bool PrivateCups::Installed() {
    for (const char* dir : {"/usr/sbin", "/usr/local/sbin", "/sbin"}) {
        if (::access((std::string(dir) + "/cupsd").c_str(), X_OK) == 0) return true;
    }
    return false;
}

bool PrivateCups::Run(const std::vector<std::string>& args, std::string* out) const {
    std::vector<std::string> all = {kScript};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, out);
}

std::unique_ptr<PrivateCups> PrivateCups::Start(const fs::path& folder) {
    if (!Installed()) return nullptr;
    std::unique_ptr<PrivateCups> cups(new PrivateCups);
    cups->m_folder = folder;
    std::string out;
    // The scheduler ends with this process even if the process crashes.
    if (!cups->Run({"start", folder.string(), std::to_string(::getpid())}, &out)) return nullptr;
    cups->m_server = Trim(out);
    // Set only after the script succeeded; on the early return above the object is destroyed with
    // m_owned false, so no stop is run.
    cups->m_owned = true;
    return cups;
}

PrivateCups* PrivateCups::Shared() {
    // The lambda runs once, on the first call; later calls return the same pointer, null included
    // when no scheduler came up.
    static std::unique_ptr<PrivateCups> shared = [] {
        std::unique_ptr<PrivateCups> cups;
        const char* given = std::getenv("TESSERA_TEST_CUPS_DIR");
        // A folder from TESSERA_TEST_CUPS_DIR is used only if it holds a server file; that object
        // is not owned, so this process never stops that scheduler.
        if (given != nullptr && *given != '\0' && fs::exists(fs::path(given) / "server")) {
            cups.reset(new PrivateCups);
            cups->m_folder = given;
            cups->m_server = Trim(ReadAll(cups->m_folder / "server"));
        } else {
            // Otherwise a scheduler of its own under test-cups/<pid> in the build tree, stopped
            // when the static is destroyed at exit.
            cups = Start(fs::path(TESSERA_BINARY_DIR) / "test-cups" / std::to_string(::getpid()));
        }
        // The environment is changed only when a scheduler is available, and programs started
        // afterwards inherit it.
        if (cups) {
            ::setenv("CUPS_SERVER", cups->m_server.c_str(), 1);
            ::setenv("TESSERA_PRINTER_DISCOVERY_MS", "0", 1);
            ::unsetenv("PRINTER");
            ::unsetenv("LPDEST");
        }
        return cups;
    }();
    return shared.get();
}

PrivateCups::~PrivateCups() {
    if (!m_owned) return;
    Run({"stop", m_folder.string()});
    std::error_code ignored;
    fs::remove_all(m_folder, ignored);
}

std::string PrivateCups::AddQueue(const std::string& base, const std::vector<std::string>& lpadminOptions) {
    // Base "capture" in process 4242 gives "capture_4242".
    std::string name = base + "_" + std::to_string(::getpid());
    AddQueueNamed(name, lpadminOptions);
    return name;
}

void PrivateCups::AddQueueNamed(const std::string& name, const std::vector<std::string>& lpadminOptions) {
    std::vector<std::string> args = {"queue", m_folder.string(), name};
    args.insert(args.end(), lpadminOptions.begin(), lpadminOptions.end());
    EXPECT_TRUE(Run(args)) << "cannot add the queue " << name;
}

void PrivateCups::RemoveQueue(const std::string& name) {
    EXPECT_TRUE(Run({"remove", m_folder.string(), name}));
}

void PrivateCups::SetDefault(const std::string& name) {
    EXPECT_TRUE(Run({"default", m_folder.string(), name}));
}

std::vector<CapturedJob> PrivateCups::Jobs(const std::string& queue) const {
    std::vector<CapturedJob> jobs;
    std::error_code ec;
    // The error_code overload turns a missing queue folder into no entries rather than an
    // exception, so a queue without jobs yet gives an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(m_folder / "capture" / queue, ec)) {
        const std::string file = entry.path().filename().string();
        if (!file.starts_with("job-") || entry.path().extension() != ".txt") continue;
        const std::string text = ReadAll(entry.path());
        CapturedJob job;
        const std::string id = Value(text, "job");
        const std::string copies = Value(text, "copies");
        // from_chars leaves the field at 0 when the value is missing or not a number.
        std::from_chars(id.data(), id.data() + id.size(), job.id);
        std::from_chars(copies.data(), copies.data() + copies.size(), job.copies);
        job.title = Value(text, "title");
        job.options = Value(text, "options");
        job.document = entry.path().parent_path() / ("job-" + id + ".pdf");
        jobs.push_back(job);
    }
    // Directory order is unspecified, so the jobs are sorted by id.
    std::sort(jobs.begin(), jobs.end(), [](const CapturedJob& a, const CapturedJob& b) { return a.id < b.id; });
    return jobs;
}

std::vector<CapturedJob> PrivateCups::WaitForJobs(const std::string& queue, size_t count,
                                                  std::chrono::seconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::vector<CapturedJob> jobs = Jobs(queue);
    // Checks once before any sleep, then every 50 ms; on timeout it returns what it has, possibly
    // fewer than count, so the caller must check the size.
    while (jobs.size() < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jobs = Jobs(queue);
    }
    return jobs;
}
