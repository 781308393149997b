// A telephony provider for tests that lacks lineGetDevCapsA: its lines open,
// but no name can be read from them.

#include "platform/telephony/telephony_api.h"

extern "C" {

int32_t lineInitializeExA(TelLineApp* lineApp, void*, TelLineCallback, const char*, uint32_t* numDevs,
                          uint32_t* apiVersion, TelInitializeExParams*) {
    *lineApp = 1;
    *numDevs = 2;
    *apiVersion = telephony::kTelApiVersion;
    return telephony::kTelOk;
}

int32_t lineNegotiateAPIVersion(TelLineApp, uint32_t, uint32_t, uint32_t, uint32_t* apiVersion, TelExtensionId*) {
    *apiVersion = telephony::kTelApiVersion;
    return telephony::kTelOk;
}

int32_t lineOpenA(TelLineApp, uint32_t deviceId, TelLine* line, uint32_t, uint32_t, uintptr_t, uint32_t, uint32_t,
                  const void*) {
    if (deviceId >= 2) return telephony::kTelBadDeviceId;
    *line = deviceId + 1;
    return telephony::kTelOk;
}

}  // extern "C"
