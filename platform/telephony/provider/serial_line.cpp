/*
 * Opens a serial device for exclusive use in a fixed order: the UUCP lock, then the open, then a
 * character-device check, then TIOCEXCL and raw settings. Whatever was done is undone when a later
 * step fails. Reads and writes are non-blocking, and poll bounds each one by a caller's deadline.
 * Close restores the termios saved at open.
 */
#include "platform/telephony/provider/serial_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace telephony {

// The source's fd is set to -1, so its destructor neither restores nor closes the device now owned
// here.
SerialLine::SerialLine(SerialLine&& other) noexcept
    : m_fd(other.m_fd), m_lock(std::move(other.m_lock)), m_saved(other.m_saved) {
    other.m_fd = -1;
}

SerialLine& SerialLine::operator=(SerialLine&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_lock = std::move(other.m_lock);
        m_saved = other.m_saved;
        other.m_fd = -1;
    }
    return *this;
}

SerialLine::Status SerialLine::Open(const std::string& device, const std::filesystem::path& lockFolder) {
    // Any device already open here is closed and its lock dropped first.
    Close();
    // Without a lock folder that takes files the device is still guarded by
    // TIOCEXCL below; only a lock of a live process keeps us out.
    if (m_lock.Acquire(lockFolder, device) == UucpLock::Status::kInUse) return Status::kInUse;

    // O_NONBLOCK keeps the open from waiting for carrier and makes reads and writes return at
    // once, with Wait doing the waiting.
    m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) {
        Status status = errno == EBUSY ? Status::kInUse : Status::kFailed;
        m_lock.Release();
        return status;
    }
    struct stat info {};
    // A file that is not a character device, or that has no terminal settings, is refused before
    // anything on it is changed.
    if (::fstat(m_fd, &info) != 0 || !S_ISCHR(info.st_mode) || ::tcgetattr(m_fd, &m_saved) != 0) {
        ::close(m_fd);
        m_fd = -1;
        m_lock.Release();
        return Status::kFailed;
    }
    termios raw = m_saved;
    ::cfmakeraw(&raw);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver. With VMIN and VTIME
    // at 0, a read returns whatever has arrived, possibly nothing.
    raw.c_cflag |= CLOCAL | CREAD;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::cfgetospeed(&raw) == B0) ::cfsetspeed(&raw, B9600);  // B0 would hang the modem up
    if (::ioctl(m_fd, TIOCEXCL) != 0 || ::tcsetattr(m_fd, TCSANOW, &raw) != 0) {
        Close();
        return Status::kFailed;
    }
    return Status::kOpened;
}

void SerialLine::Close() {
    if (m_fd >= 0) {
        ::tcsetattr(m_fd, TCSANOW, &m_saved);
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
    m_lock.Release();
}

bool SerialLine::Wait(short events, Clock::time_point deadline) const {
    for (;;) {
        // The time left is rounded up, so 0.4 ms left waits 1 ms rather than passing 0 to poll.
        // After EINTR, the time left is computed again.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd entry{m_fd, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // Only the requested events count; POLLERR or POLLHUP alone ends the wait as a failure.
        return (entry.revents & events) != 0;
    }
}

bool SerialLine::Write(std::string_view text, Clock::time_point deadline) {
    while (!text.empty()) {
        ssize_t n = ::write(m_fd, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        if (!Wait(POLLOUT, deadline)) return false;
    }
    return true;
}

std::string SerialLine::Read(size_t limit, Clock::time_point deadline) {
    std::string data(limit, '\0');
    for (;;) {
        ssize_t n = ::read(m_fd, data.data(), limit);
        if (n > 0) {
            data.resize(static_cast<size_t>(n));
            return data;
        }
        if (n < 0 && errno == EINTR) continue;
        // 0 is "nothing yet" in non-canonical mode without VMIN.
        if (n < 0 && errno != EAGAIN) return {};
        if (!Wait(POLLIN, deadline)) return {};
    }
}

// Drops bytes received but not yet read, so output left over from earlier traffic is not taken as
// an answer.
void SerialLine::DiscardInput() { ::tcflush(m_fd, TCIFLUSH); }

}  // namespace telephony
