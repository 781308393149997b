/*
 * Implements the UUCP lock file convention from the header. Acquire writes this process's PID into
 * a uniquely named temporary file in the lock folder, then hard-links that file to the device's
 * "LCK.." name. When the link fails because the name exists, the holder named in the file is
 * checked, and a lock whose process is gone is removed before one more link attempt. Release
 * deletes the file only while it still names this process. The destructor calls Release, and so
 * does move assignment, while a moved-from object is left holding nothing. LockFilePid parses the
 * PID text for both sides.
 */
#include "platform/telephony/provider/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace telephony {
namespace {

// Numbers the temporary names "LTMP.<pid>.<n>" so two calls in one process never share one. It is
// atomic so threads calling Acquire at once still draw distinct values.
std::atomic<unsigned> g_tempCounter{0};

// Reads at most 64 bytes; a lock file has 11. O_NOFOLLOW refuses a symbolic link at the name, and
// O_NONBLOCK keeps the open from waiting on a FIFO. readable turns true only when both open and
// read succeed, so an empty file is readable with empty text.
std::string ReadSmallFile(const std::filesystem::path& file, bool& readable) {
    readable = false;
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[64];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n < 0) return {};
    readable = true;
    return std::string(buffer, static_cast<size_t>(n));
}

// An unreadable file counts as alive. A file without a positive PID (empty, garbage, 0, negative,
// overflowing) counts as dead, so Acquire removes it. kill with signal 0 only tests for the
// process, and EPERM means it exists under another user.
bool HolderAlive(const std::filesystem::path& file) {
    bool readable = false;
    std::string text = ReadSmallFile(file, readable);
    if (!readable) return true;  // not ours to judge, so not ours to take
    long pid = LockFilePid(text);
    if (pid <= 0) return false;
    if (pid == ::getpid()) return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

// Leading blanks are skipped because "%10ld" pads to ten columns. The digits must end the text or
// be followed by a newline or space. Example: "      1234\n" gives 1234, while "12ab", "", "   "
// and an out-of-range number give 0.
long LockFilePid(const std::string& text) {
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos) return 0;
    long pid = 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), pid);
    if (error != std::errc() || (end != text.data() + text.size() && *end != '\n' && *end != ' ')) return 0;
    return pid;
}

// Clearing the source path stops its destructor's Release from deleting the lock now held here.
UucpLock::UucpLock(UucpLock&& other) noexcept : m_file(std::move(other.m_file)) { other.m_file.clear(); }

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        // Any lock this object held is given up before it takes the other's. The self check
        // prevents releasing the very lock about to be kept.
        Release();
        m_file = std::move(other.m_file);
        other.m_file.clear();
    }
    return *this;
}

// Examples: "/dev/ttyUSB0" gives "LCK..ttyUSB0", "/dev/serial/by-id/x" gives
// "LCK..serial_by-id_x", and "/tmp/pty" gives "LCK..tmp_pty".
std::string UucpLock::LockFileName(const std::string& device) {
    std::string name = device.starts_with("/dev/") ? device.substr(5) : device;
    while (name.starts_with('/')) name.erase(0, 1);
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return "LCK.." + name;
}

UucpLock::Status UucpLock::Acquire(const std::filesystem::path& folder, const std::string& device) {
    // Releasing first means one object never holds two locks.
    Release();
    const std::filesystem::path file = folder / LockFileName(device);
    // The PID goes into a temporary file first and the lock appears by a
    // hard link: other programs never see a lock file without its PID.
    const std::filesystem::path temp =
        folder / ("LTMP." + std::to_string(::getpid()) + "." + std::to_string(++g_tempCounter));
    // O_EXCL fails on an existing file instead of reusing it, and O_NOFOLLOW refuses a symbolic
    // link.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::open(temp.c_str(), kFlags, 0644);
    if (fd < 0 && errno == EEXIST) {  // left by a process that had our PID before
        ::unlink(temp.c_str());
        fd = ::open(temp.c_str(), kFlags, 0644);
    }
    // Any failure to create the file, such as a missing or read-only folder, maps to kUnavailable.
    if (fd < 0) return Status::kUnavailable;
    char text[16];
    // PID 1234 becomes "      1234\n", 11 bytes, which fits the 16-byte buffer.
    int length = std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
    // A short write counts as failure, so no lock with a cut-off PID is ever linked.
    bool written = ::write(fd, text, static_cast<size_t>(length)) == length;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return Status::kUnavailable;
    }

    Status status = Status::kInUse;
    // There are at most two link attempts; the second comes only after a dead holder's file is
    // removed. If the name is still taken after the second, the result stays kInUse.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(temp.c_str(), file.c_str()) == 0) {
            m_file = file;
            status = Status::kLocked;
            break;
        }
        // Link errors other than an existing name, such as a file system refusing hard links, end
        // with kUnavailable.
        if (errno != EEXIST) {
            status = Status::kUnavailable;
            break;
        }
        if (HolderAlive(file)) break;
        ::unlink(file.c_str());  // its process is gone
    }
    ::unlink(temp.c_str());
    return status;
}

void UucpLock::Release() {
    if (m_file.empty()) return;
    bool readable = false;
    std::string text = ReadSmallFile(m_file, readable);
    // The PID check leaves alone a lock file that now names another process. The path is cleared
    // either way, so Held turns false.
    if (readable && LockFilePid(text) == ::getpid()) ::unlink(m_file.c_str());
    m_file.clear();
}

}  // namespace telephony
