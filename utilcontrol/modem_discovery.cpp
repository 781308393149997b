// Modem discovery: every line device the telephony provider offers is
// opened as owner for data-modem calls, and the names of those that open are
// listed. Failures only leave lines out; nothing is raised to the caller.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/codepage/ansi_code_page.h"
#include "platform/telephony/telephony_binding.h"
#include "utilcontrol/kvrutil_ctrl.h"

namespace kvrutil {
namespace {

// Device identifiers tried, whatever number of devices the provider reports.
constexpr uint32_t kDevicesTried = 100;
constexpr uint32_t kCapsBufferSize = 500000;

// The line name in a capabilities record, or nothing when the record does
// not hold one inside the bytes the provider says it used.
std::optional<std::string> LineName(const std::vector<unsigned char>& buffer) {
    TelLineDevCaps caps;
    std::memcpy(&caps, buffer.data(), sizeof caps);
    const uint64_t used = std::min<uint64_t>(caps.usedSize, buffer.size());
    const uint64_t offset = caps.lineNameOffset;
    if (caps.lineNameSize == 0 || offset < sizeof caps || offset + caps.lineNameSize > used) return std::nullopt;
    const char* text = reinterpret_cast<const char*>(buffer.data()) + offset;
    const void* end = std::memchr(text, '\0', caps.lineNameSize);
    return std::string(text, end != nullptr ? static_cast<const char*>(end) - text : caps.lineNameSize);
}

}  // namespace

std::string CKVRUtilCtrl::FindOpenModem() {
    using namespace telephony;
    Binding& tapi = ProcessBinding();

    std::string result;
    TelLineApp lineApp = 0;
    uint32_t numDevs = 0;
    uint32_t apiVersion = kTelApiVersion;
    TelInitializeExParams params{};
    params.totalSize = sizeof params;
    params.options = kTelInitializeUseEvent;
    // The session's handle stays 0 when this fails, and every open below fails with it.
    tapi.lineInitializeExA(&lineApp, nullptr, nullptr, "Ravelin", &numDevs, &apiVersion, &params);

    std::vector<unsigned char> caps;
    for (uint32_t device = 0; device < kDevicesTried; ++device) {
        uint32_t negotiated = 0;
        TelExtensionId extension{};
        tapi.lineNegotiateAPIVersion(lineApp, device, apiVersion, apiVersion, &negotiated, &extension);
        TelLine line = 0;
        if (tapi.lineOpenA(lineApp, device, &line, negotiated, 0, reinterpret_cast<uintptr_t>(this),
                           kTelPrivilegeMonitor | kTelPrivilegeOwner, kTelMediaDataModem, nullptr) != kTelOk) {
            continue;
        }
        if (caps.empty()) caps.resize(kCapsBufferSize);
        std::fill(caps.begin(), caps.begin() + sizeof(TelLineDevCaps), 0);
        TelLineDevCaps header{};
        header.totalSize = kCapsBufferSize;
        std::memcpy(caps.data(), &header, sizeof header);
        if (tapi.lineGetDevCapsA(lineApp, device, negotiated, 0, reinterpret_cast<TelLineDevCaps*>(caps.data())) !=
            kTelOk) {
            continue;  // an open line without a name to show
        }
        std::optional<std::string> name = LineName(caps);
        if (!name) continue;
        if (!result.empty()) result += '^';
        result += *name;
    }
    return codepage::DecodeAnsi(result);
}

}  // namespace kvrutil
