#include "platform/files/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/settings/settings.h"

namespace files {
namespace {

using automation::AutomationError;

AutomationError AccessError(const std::filesystem::path& folder, const char* why) {
    return AutomationError(75, "Path/File access error: temporary folder " + folder.string() + " " + why);
}

// Makes the folder when missing, then checks what is really there through a
// descriptor opened without following a link, so the check and the folder
// cannot be told apart by a swap between the two.
struct stat EnsurePrivate(const std::filesystem::path& folder, mode_t forbiddenBits) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw AccessError(folder, "cannot be made");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw AccessError(folder, "is not a folder (or is a symbolic link)");
    struct stat st {};
    const bool statOk = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!statOk || !S_ISDIR(st.st_mode)) throw AccessError(folder, "is not a folder");
    if (st.st_uid != ::geteuid()) throw AccessError(folder, "belongs to another user");
    if ((st.st_mode & forbiddenBits) != 0) throw AccessError(folder, "is open to other users");
    return st;
}

// $XDG_RUNTIME_DIR counts only when it is what it should be: an absolute
// path to a real folder of this user that nobody else can enter.
bool IsUsableRuntimeFolder(const char* value) {
    if (value == nullptr || value[0] != '/') return false;
    struct stat st {};
    return ::lstat(value, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Where PrivateTempFolder() is, before any check of it.
std::filesystem::path PrivateTempFolderPath() {
    const std::filesystem::path& configured = settings::Current().tempFolder;
    if (!configured.empty()) return configured;
    std::filesystem::path base = "/tmp";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmpdir = std::getenv("TMPDIR");
    if (IsUsableRuntimeFolder(runtime)) {
        base = runtime;
    } else if (tmpdir != nullptr && tmpdir[0] == '/') {
        base = tmpdir;
    }
    return base / ("tessera-" + std::to_string(::geteuid()));
}

// A configured folder may be readable by others (it is the user's choice);
// the one made for the user may not.
void CheckPrivateTempFolder(const std::filesystem::path& folder) {
    const bool configured = !settings::Current().tempFolder.empty();
    EnsurePrivate(folder, configured ? S_IWGRP | S_IWOTH : S_IRWXG | S_IRWXO);
}

constexpr std::string_view kRunPrefix = "run-";

// When the process started, in clock ticks since boot: with the process
// number it tells a running process from a later one that reuses the number.
// nullopt when the process does not exist (or /proc cannot tell).
std::optional<unsigned long long> StartTimeOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // The command name in parentheses may hold blanks and parentheses itself.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // Field 22 of the line is the start time; the name was field 2.
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return std::nullopt;
    }
    unsigned long long start = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), start);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return start;
}

std::string RunFolderName(pid_t pid, unsigned long long start) {
    return std::string(kRunPrefix) + std::to_string(pid) + "-" + std::to_string(start);
}

// "run-<pid>-<start>" back into its two numbers.
std::optional<std::pair<pid_t, unsigned long long>> ParseRunFolderName(std::string_view name) {
    if (!name.starts_with(kRunPrefix)) return std::nullopt;
    name.remove_prefix(kRunPrefix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    long long pid = 0;
    unsigned long long start = 0;
    const std::string_view pidText = name.substr(0, dash);
    const std::string_view startText = name.substr(dash + 1);
    auto [pidEnd, pidError] = std::from_chars(pidText.data(), pidText.data() + pidText.size(), pid);
    auto [startEnd, startError] = std::from_chars(startText.data(), startText.data() + startText.size(), start);
    if (pidError != std::errc() || pidEnd != pidText.data() + pidText.size() || pid <= 0 ||
        pid > std::numeric_limits<pid_t>::max() || startError != std::errc() ||
        startEnd != startText.data() + startText.size()) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<pid_t>(pid), start);
}

bool IsRunning(pid_t pid, unsigned long long start) {
    if (std::optional<unsigned long long> now = StartTimeOf(pid)) return *now == start;
    // Without /proc only the number can be asked about.
    if (start == 0) return ::kill(pid, 0) == 0 || errno == EPERM;
    return false;
}

// A run folder that handed a document to a reader holds this file; its
// time is when the last document was handed over.
constexpr std::string_view kKeptMark = ".kept";
// How long a document handed to a reader outlives its run: the reader may
// open it long after, and later runs must not take it away meanwhile.
constexpr std::chrono::hours kKeptFor{24};

// True when the run folder holds a document handed over less than a day ago.
bool HoldsRecentlyKept(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat((folder / kKeptMark).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime);
    // A mark from the future (a clock set back) keeps nothing for long.
    return age < kKeptFor && age > -kKeptFor;
}

// Removes the run folders of processes that no longer run, but not before a
// document they handed to a reader is a day old. Only real folders of this
// user are removed; links and anything else stay.
void RemoveFinishedRuns(const std::filesystem::path& base, const std::string& own) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(base, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == own) continue;
        const auto run = ParseRunFolderName(name);
        if (!run || IsRunning(run->first, run->second)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (HoldsRecentlyKept(it->path())) continue;
        std::error_code ignored;
        std::filesystem::remove_all(it->path(), ignored);
    }
}

// The folders this process made (one per private folder it was given: a
// library caller may name another for each call), and the files in them
// kept after the run. A forked child starts with none of its own.
struct RunFolder {
    std::timed_mutex mutex;
    pid_t owner = 0;
    std::vector<std::filesystem::path> made;
    std::vector<std::filesystem::path> kept;

    // Drops what a parent process made: it is the parent's to remove.
    void ForThisProcess() {
        if (owner == ::getpid()) return;
        owner = ::getpid();
        made.clear();
        kept.clear();
    }
    bool IsMade(const std::filesystem::path& folder) const {
        return std::find(made.begin(), made.end(), folder) != made.end();
    }
};

RunFolder& Made() {
    static RunFolder folder;
    return folder;
}

}  // namespace

void KeepAfterRun(const std::filesystem::path& file) {
    RunFolder& run = Made();
    std::lock_guard lock(run.mutex);
    run.ForThisProcess();
    const std::filesystem::path kept = file.lexically_normal();
    run.kept.push_back(kept);
    if (!run.IsMade(kept.parent_path())) return;
    // Marked, and the mark's time renewed, so later runs leave the folder
    // alone for a day.
    const std::filesystem::path mark = kept.parent_path() / kKeptMark;
    const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::futimens(fd, nullptr);
    ::close(fd);
    run.kept.push_back(mark.lexically_normal());
}

void RemoveProcessTempFolder() noexcept {
    RunFolder& run = Made();
    std::unique_lock lock(run.mutex, std::chrono::milliseconds(500));
    if (!lock.owns_lock() || run.owner != ::getpid()) return;
    for (const std::filesystem::path& folder : run.made) {
        std::error_code ignored;
        bool keptAny = false;
        for (std::filesystem::directory_iterator it(folder, ignored), end; !ignored && it != end;
             it.increment(ignored)) {
            const std::filesystem::path entry = it->path().lexically_normal();
            if (std::find(run.kept.begin(), run.kept.end(), entry) != run.kept.end()) {
                keptAny = true;
                continue;
            }
            std::error_code failed;
            std::filesystem::remove_all(entry, failed);
        }
        if (!keptAny) std::filesystem::remove(folder, ignored);
    }
    run.made.clear();
}

std::filesystem::path ProcessTempFolder() {
    const std::filesystem::path base = PrivateTempFolderPath();
    const pid_t pid = ::getpid();
    static std::mutex mutex;
    static pid_t knownPid = 0;
    static unsigned long long knownStart = 0;
    static std::filesystem::path sweptBase;
    // The folder last checked, as it was then: still the same folder of this
    // user that no one else may enter, it needs no second check. A document
    // of a long run asks for it every time.
    static std::filesystem::path checked;
    static dev_t checkedDevice = 0;
    static ino_t checkedInode = 0;
    std::lock_guard lock(mutex);
    if (knownPid != pid) {  // first use, or first use in a forked child
        knownPid = pid;
        knownStart = StartTimeOf(pid).value_or(0);
        sweptBase.clear();
        checked.clear();
    }
    const std::filesystem::path folder = base / RunFolderName(pid, knownStart);
    struct stat st {};
    if (folder != checked || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_dev != checkedDevice || st.st_ino != checkedInode || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        checked.clear();
        CheckPrivateTempFolder(base);
        if (sweptBase != base) {
            RemoveFinishedRuns(base, folder.filename().string());
            sweptBase = base;
        }
        st = EnsurePrivate(folder, S_IRWXG | S_IRWXO);
        checked = folder;
        checkedDevice = st.st_dev;
        checkedInode = st.st_ino;
    }
    RunFolder& run = Made();
    std::lock_guard made(run.mutex);
    run.ForThisProcess();
    if (!run.IsMade(folder.lexically_normal())) run.made.push_back(folder.lexically_normal());
    return folder;
}

std::filesystem::path PrivateTempFolder() {
    std::filesystem::path folder = PrivateTempFolderPath();
    CheckPrivateTempFolder(folder);
    return folder;
}

}  // namespace files
