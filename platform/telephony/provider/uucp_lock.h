#pragma once
// The UUCP lock file convention for serial devices: a file "LCK..<name>" in
// the system's lock folder holds, as ten ASCII digits and a line break, the
// PID of the process that uses the device. Programs that follow it (dialers,
// terminal programs, other copies of this provider) leave a locked device alone.

#include <filesystem>
#include <string>

namespace telephony {

class UucpLock {
public:
    enum class Status {
        kLocked,       // the lock file is ours
        kInUse,        // a live process holds the device
        kUnavailable,  // the folder does not take lock files (missing, read-only, no hard links)
    };

    UucpLock() = default;
    ~UucpLock() { Release(); }
    UucpLock(UucpLock&& other) noexcept;
    UucpLock& operator=(UucpLock&& other) noexcept;
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    // Locks `device` (a resolved path). A lock whose process is gone is
    // taken over; an unreadable one counts as held.
    Status Acquire(const std::filesystem::path& folder, const std::string& device);

    // Removes the lock file if it still names this process.
    void Release();

    bool Held() const { return !m_file.empty(); }
    const std::filesystem::path& File() const { return m_file; }

    // "LCK.." and the device's path below /dev, with '/' as '_'.
    static std::string LockFileName(const std::string& device);

private:
    std::filesystem::path m_file;
};

// The PID in a lock file's text; 0 when there is none.
long LockFilePid(const std::string& text);

}  // namespace telephony
