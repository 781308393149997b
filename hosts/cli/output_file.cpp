#include "hosts/cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <vector>

#include "hosts/common/command_error.h"
#include "hosts/cli/interruption.h"

namespace cli {
namespace {

namespace fs = std::filesystem;

// Links followed before giving up, as the kernel does.
constexpr int kMostLinks = 40;

// Copies the whole of in to out; the errno of a failure, else 0.
int Copy(int in, int out) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (const int error = WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(n)))) return error;
    }
}

int OpenFinished(const fs::path& finished) {
    const int in = ::open(finished.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw CommandError(SystemReason(finished.string(), errno));
    return in;
}

// The path a chain of symbolic links ends at, whether or not it exists.
fs::path FinalTarget(fs::path path, const std::string& output) {
    for (int hops = 0; hops < kMostLinks; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t n = ::readlink(path.c_str(), target.data(), PATH_MAX);
        if (n < 0) throw CommandError(SystemReason(output, errno));
        const fs::path next(std::string(target.data(), static_cast<size_t>(n)));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    throw CommandError(SystemReason(output, ELOOP));
}

void WriteDirectly(int in, const std::string& output) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (out < 0) throw CommandError(SystemReason(output, errno));
    const int error = Copy(in, out);
    const int closed = ::close(out) == 0 ? 0 : errno;
    if (error != 0 || closed != 0) throw CommandError(SystemReason(output, error != 0 ? error : closed));
}

// The umask can only be read by setting it; the command never changes it.
mode_t ProcessUmask() {
    static const mode_t mask = [] {
        const mode_t was = ::umask(0);
        ::umask(was);
        return was;
    }();
    return mask;
}

void ReplaceByRename(int in, const fs::path& finished, const fs::path& target,
                     const std::optional<struct stat>& existing, const std::string& output) {
    std::string pattern = TemporaryPattern(target);
    const int out = ::mkstemp(pattern.data());
    if (out < 0) throw CommandError(SystemReason(output, errno));
    RemovedOnInterruption partial(pattern);
    // The finished file itself takes the temporary name where both lie on one
    // file system (private until its mode is set below), so it is written
    // once; elsewhere it is copied.
    int error = 0;
    int file = out;
    if (::fchmod(in, 0600) == 0 && ::rename(finished.c_str(), pattern.c_str()) == 0) {
        file = in;
    } else {
        error = Copy(in, out);
    }
    if (error == 0) {
        if (existing) {
            // The owner first: changing it may clear the set-id bits the mode restores.
            [[maybe_unused]] const int owned = ::fchown(file, existing->st_uid, existing->st_gid);
            if (::fchmod(file, existing->st_mode & 07777) != 0) error = errno;
        } else {
            if (::fchmod(file, 0666 & ~ProcessUmask()) != 0) error = errno;
        }
    }
    OutputGroup* const group = OutputGroup::Active();
    // In a group, the file is synced with the group's others before its rename.
    if (error == 0 && group == nullptr && ::fsync(file) != 0) error = errno;
    struct stat st {};
    if (error == 0 && group != nullptr && ::fstat(file, &st) != 0) error = errno;
    if (::close(out) != 0 && error == 0 && file == out) error = errno;
    if (error == 0 && group != nullptr) return group->Add(pattern, st.st_dev, target, output);
    if (error == 0 && ::rename(pattern.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(pattern.c_str());
        throw CommandError(SystemReason(output, error));
    }
}

OutputGroup*& ActiveGroup() {
    static OutputGroup* active = nullptr;
    return active;
}

}  // namespace

std::string TemporaryPattern(const fs::path& target) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string name = target.filename().string();
    // A name as long as the folder allows still gets a temporary name
    // beside it: the name's end gives way to the marks around it.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t most = longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
    const size_t added = kTemporaryPrefix.size() + kTemporarySuffix.size();
    if (name.size() + added > most) name.resize(most > added ? most - added : 1);
    return (folder / (std::string(kTemporaryPrefix) + name + std::string(kTemporarySuffix))).string();
}

OutputGroup::OutputGroup() : m_was(ActiveGroup()) { ActiveGroup() = this; }

OutputGroup::~OutputGroup() {
    // Left unfinished (a run stopped by an exception): nothing half made stays.
    for (const Pending& p : m_pending) ::unlink(p.temporary.c_str());
    ActiveGroup() = m_was;
}

OutputGroup* OutputGroup::Active() { return ActiveGroup(); }

void OutputGroup::Add(const std::string& temporary, dev_t device, const fs::path& target, const std::string& output) {
    if (m_pending.empty()) m_first = std::chrono::steady_clock::now();
    m_pending.push_back(
        {temporary, device, target, output, m_source, std::make_unique<RemovedOnInterruption>(temporary)});
}

bool OutputGroup::Due() const {
    return m_pending.size() >= kMostPending ||
           (!m_pending.empty() && std::chrono::steady_clock::now() - m_first >= kLongestWait);
}

std::vector<OutputGroup::Failure> OutputGroup::Finish() {
    // One sync of each file system the group's files lie on.
    std::vector<Failure> failures;
    std::map<dev_t, int> errors;
    for (const Pending& p : m_pending) {
        int error = 0;
        if (const auto synced = errors.find(p.device); synced != errors.end()) {
            error = synced->second;
        } else if (const int fd = ::open(p.temporary.c_str(), O_RDONLY | O_CLOEXEC); fd < 0) {
            error = errno;  // this file's own fault: the next on its file system syncs them
        } else {
            error = ::syncfs(fd) == 0 ? 0 : errno;
            ::close(fd);
            errors.emplace(p.device, error);
        }
        if (error == 0 && ::rename(p.temporary.c_str(), p.target.c_str()) != 0) error = errno;
        if (error != 0) {
            ::unlink(p.temporary.c_str());
            failures.push_back({p.source, SystemReason(p.output, error)});
        }
    }
    m_pending.clear();
    return failures;
}

void PublishOutput(const fs::path& finished, const std::string& output) {
    if (output.find('\0') != std::string::npos) throw CommandError(output + ": the name holds a NUL byte");
    const int in = OpenFinished(finished);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{in};
    if (output == "-") {
        const int error = Copy(in, STDOUT_FILENO);
        if (error != 0) throw CommandError(SystemReason("standard output", error));
        return;
    }
    struct stat st {};
    if (::stat(output.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw CommandError(SystemReason(output, EISDIR));
        if (!S_ISREG(st.st_mode)) return WriteDirectly(in, output);
        return ReplaceByRename(in, finished, FinalTarget(output, output), st, output);
    }
    ReplaceByRename(in, finished, FinalTarget(output, output), std::nullopt, output);
}

}  // namespace cli
