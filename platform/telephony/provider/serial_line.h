#pragma once
// A serial device opened for this process alone: the UUCP lock file, then
// the device without waiting for carrier and without becoming our
// controlling terminal, then TIOCEXCL so that no other open succeeds; raw
// 8-bit mode that ignores the modem control lines.

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/telephony/provider/uucp_lock.h"

namespace telephony {

class SerialLine {
public:
    using Clock = std::chrono::steady_clock;
    enum class Status { kOpened, kInUse, kFailed };

    SerialLine() = default;
    ~SerialLine() { Close(); }
    SerialLine(SerialLine&& other) noexcept;
    SerialLine& operator=(SerialLine&& other) noexcept;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // device: a resolved path. kInUse when a live process holds its lock or
    // the device refuses a second open.
    Status Open(const std::string& device, const std::filesystem::path& lockFolder);

    // Puts the device's settings back, closes it and drops the lock.
    void Close();

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const UucpLock& Lock() const { return m_lock; }

    // All of text, or false at the deadline or on an error.
    bool Write(std::string_view text, Clock::time_point deadline);
    // What arrives before the deadline, up to `limit` bytes; empty at the
    // deadline or on an error.
    std::string Read(size_t limit, Clock::time_point deadline);

    void DiscardInput();

private:
    // Waits for `events` until the deadline.
    bool Wait(short events, Clock::time_point deadline) const;

    int m_fd = -1;
    UucpLock m_lock;
    termios m_saved{};
};

}  // namespace telephony
