// The telephony provider of this project: line devices are serial lines that
// answer as data modems. A line opens when its device opens for this process
// alone and passes the modem check; it then stays open until the process
// ends, and a later open of the same device (from any session) answers the
// line already held instead of opening the device again.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/codepage/ansi_code_page.h"
#include "platform/settings/settings.h"
#include "platform/telephony/provider/modem_check.h"
#include "platform/telephony/provider/modem_devices.h"
#include "platform/telephony/provider/serial_line.h"
#include "platform/telephony/telephony_api.h"

namespace telephony {
namespace {

// A session is a snapshot of the device list. Sessions are never closed by
// their callers, so only the newest ones are kept: an older handle stops
// being valid, the lines it opened stay open.
constexpr size_t kMaxSessions = 16;

// The longest a device may take to answer; beyond it a setting would only hang the caller.
constexpr long kMaxCheckMs = 60'000;

// The modemCheckMs setting is clamped to 1..kMaxCheckMs: 0 or a negative value becomes 1 ms, and
// 120000 becomes 60000.
std::chrono::milliseconds CheckTime() {
    return std::chrono::milliseconds(std::clamp(settings::Current().modemCheckMs, 1L, kMaxCheckMs));
}

// One Initialize call: its handle and the device list as it was then, so the device ids of a
// session keep their meaning even if the setting changes later.
struct Session {
    TelLineApp handle = 0;
    std::vector<ModemDevice> devices;
};

// A device this process has opened and checked. Its position in m_lines plus one is the line
// handle given out for it.
struct HeldLine {
    std::string resolved;
    std::string name;  // in the ANSI code page
    SerialLine line;
};

// All state sits behind m_mutex, and each locking method holds it for the rest of the call. As a
// result, a slow modem check in Open holds every other caller until its deadline.
class Provider {
public:
    int32_t Initialize(TelLineApp* lineApp, uint32_t* numDevs, uint32_t* apiVersion, TelInitializeExParams* params) {
        if (lineApp == nullptr || numDevs == nullptr || apiVersion == nullptr) return kTelInvalidPointer;
        if (params != nullptr) {
            if (params->totalSize < sizeof(TelInitializeExParams)) return kTelStructureTooSmall;
            params->neededSize = params->usedSize = sizeof(TelInitializeExParams);
            params->eventFd = -1;
        }
        // The device list is gathered before the mutex is taken, so its settings and file system
        // reads do not hold up other callers.
        std::vector<ModemDevice> devices = ModemDevices();
        std::lock_guard lock(m_mutex);
        // When kMaxSessions are already kept, the oldest is dropped, and Find then answers its
        // handle with kTelInvalidAppHandle.
        if (m_sessions.size() == kMaxSessions) m_sessions.pop_front();
        // Handles count up from 1 and skip 0 when the counter wraps, so 0 never matches a kept
        // session.
        if (++m_lastSession == 0) ++m_lastSession;
        m_sessions.push_back({m_lastSession, std::move(devices)});
        *lineApp = m_lastSession;
        *numDevs = static_cast<uint32_t>(m_sessions.back().devices.size());
        *apiVersion = kTelApiVersion;
        return kTelOk;
    }

    int32_t Negotiate(TelLineApp lineApp, uint32_t deviceId, uint32_t low, uint32_t high, uint32_t* apiVersion,
                      TelExtensionId* extensionId) {
        if (apiVersion == nullptr || extensionId == nullptr) return kTelInvalidPointer;
        std::lock_guard lock(m_mutex);
        const ModemDevice* device = nullptr;
        if (int32_t status = Find(lineApp, deviceId, device); status != kTelOk) return status;
        // Only the one version this provider speaks is offered: it must lie within low..high, and
        // that same value is returned.
        if (kTelApiVersion < low || kTelApiVersion > high) return kTelIncompatibleApiVersion;
        *apiVersion = kTelApiVersion;
        std::memset(extensionId, 0, sizeof *extensionId);
        return kTelOk;
    }

    int32_t Open(TelLineApp lineApp, uint32_t deviceId, TelLine* line, uint32_t apiVersion, uint32_t mediaModes) {
        if (line == nullptr) return kTelInvalidPointer;
        std::lock_guard lock(m_mutex);
        const ModemDevice* device = nullptr;
        if (int32_t status = Find(lineApp, deviceId, device); status != kTelOk) return status;
        if (apiVersion != kTelApiVersion) return kTelIncompatibleApiVersion;
        if (mediaModes != kTelMediaDataModem) return kTelInvalidMediaMode;
        // Any session asking for a device that is already held gets the same line handle, without
        // the device being opened or checked again. The match is on the resolved path, so two
        // links to one device share one line.
        if (size_t held = Held(device->resolved); held != 0) {
            *line = static_cast<TelLine>(held);
            return kTelOk;
        }

        // One deadline covers all three commands of the check, so the whole check takes at most
        // CheckTime.
        const auto deadline = SerialLine::Clock::now() + CheckTime();
        auto entry = std::make_unique<HeldLine>();
        switch (entry->line.Open(device->resolved, settings::Current().modemLockFolder)) {
        case SerialLine::Status::kOpened:
            break;
        case SerialLine::Status::kInUse:
            return kTelAllocated;
        case SerialLine::Status::kFailed:
            return kTelNoModem;
        }
        // If the check fails, entry is destroyed on return, which restores the device's settings,
        // closes it and releases its lock.
        std::optional<std::string> name = CheckModem(entry->line, deadline);
        if (!name) return kTelNoModem;
        entry->resolved = device->resolved;
        // A modem whose ATI answer names nothing is shown by its listed path, converted to the
        // ANSI code page and cleaned like any other name.
        entry->name = name->empty() ? ShownName(codepage::EncodeAnsi(device->path)) : *name;
        m_lines.push_back(std::move(entry));
        *line = static_cast<TelLine>(m_lines.size());
        return kTelOk;
    }

    int32_t GetDevCaps(TelLineApp lineApp, uint32_t deviceId, uint32_t apiVersion, TelLineDevCaps* caps) {
        if (caps == nullptr) return kTelInvalidPointer;
        // totalSize is checked before locking, and a buffer smaller than the fixed structure gets
        // no fields at all.
        if (caps->totalSize < sizeof(TelLineDevCaps)) return kTelStructureTooSmall;
        std::lock_guard lock(m_mutex);
        const ModemDevice* device = nullptr;
        if (int32_t status = Find(lineApp, deviceId, device); status != kTelOk) return status;
        if (apiVersion != kTelApiVersion) return kTelIncompatibleApiVersion;

        size_t held = Held(device->resolved);
        // A held line shows the name its modem gave; otherwise the name is made from the listed
        // path.
        const std::string name = held != 0 ? m_lines[held - 1]->name : ShownName(codepage::EncodeAnsi(device->path));
        const uint32_t total = caps->totalSize;
        // The whole structure is zeroed and then totalSize is put back, so the fields this
        // provider does not fill read as 0.
        std::memset(caps, 0, sizeof *caps);
        caps->totalSize = total;
        caps->permanentLineId = deviceId;
        caps->mediaModes = kTelMediaDataModem;
        caps->maxNumActiveCalls = 1;
        // The name follows the fixed structure, with its terminating NUL. For the name "Modem",
        // neededSize is sizeof(TelLineDevCaps) + 6. When totalSize is smaller than that, only the
        // fixed part is filled: usedSize stays sizeof, lineNameOffset and lineNameSize stay 0, and
        // the caller can retry with neededSize.
        caps->neededSize = static_cast<uint32_t>(sizeof *caps + name.size() + 1);
        caps->usedSize = sizeof *caps;
        if (caps->neededSize <= total) {
            char* text = reinterpret_cast<char*>(caps) + sizeof *caps;
            std::memcpy(text, name.c_str(), name.size() + 1);
            caps->lineNameOffset = sizeof *caps;
            caps->lineNameSize = static_cast<uint32_t>(name.size() + 1);
            caps->usedSize = caps->neededSize;
        }
        return kTelOk;
    }

private:
    int32_t Find(TelLineApp lineApp, uint32_t deviceId, const ModemDevice*& device) const {
        for (const Session& session : m_sessions) {
            if (session.handle != lineApp) continue;
            // A known handle with too large a device id gives kTelBadDeviceId, while an unknown
            // handle gives kTelInvalidAppHandle.
            if (deviceId >= session.devices.size()) return kTelBadDeviceId;
            device = &session.devices[deviceId];
            return kTelOk;
        }
        return kTelInvalidAppHandle;
    }

    // The line handle of a device this process holds, 0 when none.
    size_t Held(const std::string& resolved) const {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i]->resolved == resolved) return i + 1;
        }
        return 0;
    }

    std::mutex m_mutex;
    std::deque<Session> m_sessions;
    TelLineApp m_lastSession = 0;
    // Destroyed when the process ends: the devices are closed and their lock
    // files removed, so no stale lock is left behind.
    std::vector<std::unique_ptr<HeldLine>> m_lines;
};

// Constructed on first use; by the language's rules for local statics, that construction happens
// once even with concurrent callers.
Provider& TheProvider() {
    static Provider provider;
    return provider;
}

}  // namespace
}  // namespace telephony

using telephony::TheProvider;

extern "C" {

// The exported C entry points forward to the one Provider. Arguments left unnamed, such as the
// TelLineCallback, are accepted and ignored.
__attribute__((visibility("default"))) int32_t lineInitializeExA(TelLineApp* lineApp, void*, TelLineCallback,
                                                                  const char*, uint32_t* numDevs,
                                                                  uint32_t* apiVersion,
                                                                  TelInitializeExParams* params) {
    return TheProvider().Initialize(lineApp, numDevs, apiVersion, params);
}

__attribute__((visibility("default"))) int32_t lineNegotiateAPIVersion(TelLineApp lineApp, uint32_t deviceId,
                                                                        uint32_t apiLowVersion,
                                                                        uint32_t apiHighVersion, uint32_t* apiVersion,
                                                                        TelExtensionId* extensionId) {
    return TheProvider().Negotiate(lineApp, deviceId, apiLowVersion, apiHighVersion, apiVersion, extensionId);
}

// Only the API version and media modes are checked; the other unnamed arguments are ignored.
__attribute__((visibility("default"))) int32_t lineOpenA(TelLineApp lineApp, uint32_t deviceId, TelLine* line,
                                                          uint32_t apiVersion, uint32_t, uintptr_t, uint32_t,
                                                          uint32_t mediaModes, const void*) {
    return TheProvider().Open(lineApp, deviceId, line, apiVersion, mediaModes);
}

__attribute__((visibility("default"))) int32_t lineGetDevCapsA(TelLineApp lineApp, uint32_t deviceId,
                                                                uint32_t apiVersion, uint32_t,
                                                                TelLineDevCaps* devCaps) {
    return TheProvider().GetDevCaps(lineApp, deviceId, apiVersion, devCaps);
}

}  // extern "C"
