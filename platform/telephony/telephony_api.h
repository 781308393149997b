#pragma once
// The C interface between the utility control and a telephony provider
// library: four operations, looked up by these exact names at run time, and
// the records they fill. Every operation answers 0 for success or one of the
// error codes below. The records are variable-sized: the caller sets
// totalSize to the bytes it offers, the provider fills what fits, reports
// the bytes it used and the bytes the whole record would need.

#include <stdint.h>

extern "C" {

typedef uint32_t TelLineApp;  // a telephony session; 0 is never a session
typedef uint32_t TelLine;     // an open line; 0 is never a line

// Line events; our provider never sends any, but the slot is part of the call.
typedef void (*TelLineCallback)(uint32_t device, uint32_t message, uintptr_t instance, uintptr_t param1,
                                uintptr_t param2, uintptr_t param3);

// Options of a session (24 bytes).
struct TelInitializeExParams {
    uint32_t totalSize;
    uint32_t neededSize;
    uint32_t usedSize;
    uint32_t options;        // kTelInitializeUseEvent: events are signalled on eventFd
    int32_t eventFd;         // out: -1 when the provider has no events to signal
    uint32_t completionKey;
};

// A provider's extension identifier (16 bytes); ours has none and zeroes it.
struct TelExtensionId {
    uint32_t id[4];
};

// What a line device can do. Its name follows the fixed part: lineNameSize
// bytes (with the terminating zero) at lineNameOffset from the record's start.
struct TelLineDevCaps {
    uint32_t totalSize;
    uint32_t neededSize;
    uint32_t usedSize;
    uint32_t lineNameSize;
    uint32_t lineNameOffset;
    uint32_t permanentLineId;
    uint32_t mediaModes;
    uint32_t maxNumActiveCalls;
};

// Starts a session: *numDevs receives the number of line devices, *apiVersion
// offers the highest version the caller speaks and receives the provider's.
int32_t lineInitializeExA(TelLineApp* lineApp, void* instance, TelLineCallback callback,
                          const char* friendlyAppName, uint32_t* numDevs, uint32_t* apiVersion,
                          TelInitializeExParams* params);

// Agrees on a version for one device: the provider's, when it lies between
// apiLowVersion and apiHighVersion.
int32_t lineNegotiateAPIVersion(TelLineApp lineApp, uint32_t deviceId, uint32_t apiLowVersion,
                                uint32_t apiHighVersion, uint32_t* apiVersion, TelExtensionId* extensionId);

// Opens a line of a device for the given privileges and media modes.
int32_t lineOpenA(TelLineApp lineApp, uint32_t deviceId, TelLine* line, uint32_t apiVersion, uint32_t extVersion,
                  uintptr_t callbackInstance, uint32_t privileges, uint32_t mediaModes, const void* callParams);

// Fills devCaps (devCaps->totalSize bytes at most) with the device's capabilities.
int32_t lineGetDevCapsA(TelLineApp lineApp, uint32_t deviceId, uint32_t apiVersion, uint32_t extVersion,
                        TelLineDevCaps* devCaps);

}  // extern "C"

namespace telephony {

using LineInitializeExFn = decltype(&lineInitializeExA);
using LineNegotiateAPIVersionFn = decltype(&lineNegotiateAPIVersion);
using LineOpenFn = decltype(&lineOpenA);
using LineGetDevCapsFn = decltype(&lineGetDevCapsA);

// The version this interface describes: major in the high 16 bits.
inline constexpr uint32_t kTelApiVersion = 0x00020000;

inline constexpr uint32_t kTelInitializeUseEvent = 2;
inline constexpr uint32_t kTelPrivilegeMonitor = 2;
inline constexpr uint32_t kTelPrivilegeOwner = 4;
inline constexpr uint32_t kTelMediaDataModem = 0x10;

// Results. Only kTelOperationUnavailable has a fixed meaning outside the
// provider: the binding answers it for an operation it could not find.
inline constexpr int32_t kTelOk = 0;
inline constexpr int32_t kTelAllocated = static_cast<int32_t>(0x80000001);  // another program holds the device
inline constexpr int32_t kTelBadDeviceId = static_cast<int32_t>(0x80000002);
inline constexpr int32_t kTelIncompatibleApiVersion = static_cast<int32_t>(0x8000000C);
inline constexpr int32_t kTelInvalidAppHandle = static_cast<int32_t>(0x80000015);
inline constexpr int32_t kTelInvalidMediaMode = static_cast<int32_t>(0x8000002F);
inline constexpr int32_t kTelInvalidPointer = static_cast<int32_t>(0x80000035);
inline constexpr int32_t kTelNoModem = static_cast<int32_t>(0x80000047);  // the device does not answer as a modem
inline constexpr int32_t kTelOperationUnavailable = static_cast<int32_t>(0x80000049);
inline constexpr int32_t kTelStructureTooSmall = static_cast<int32_t>(0x8000004D);

}  // namespace telephony
