#pragma once
// The page control's answers to a scripting host that asks whether it is safe
// to be driven by page script and to be initialised from page data. Two
// process-wide switches, set once when the library is loaded, decide them.

#include <cstdint>

#include "platform/automation/guid.h"
#include "platform/automation/inproc_server.h"
#include "platform/automation/object_safety.h"

namespace tessera {

// Option bits of the negotiation.
inline constexpr uint32_t kSafeForUntrustedCaller = 1;  // scripting
inline constexpr uint32_t kSafeForUntrustedData = 2;    // initialisation

// The interface's own identifier, {CB5BDC81-93C1-11CF-8F20-00805F2CD064}.
extern const automation::Guid kIidObjectSafety;

namespace basSafeCtl {
// 16-bit booleans: true is -1. Set at library start-up, only read afterwards.
extern int16_t g_safeForScripting;
extern int16_t g_safeForInitializing;
}  // namespace basSafeCtl

// riid may be null. The supported options are always written first.
automation::HResult IObjectSafety_GetInterfaceSafetyOptions(const automation::Guid* riid,
                                                            uint32_t* pdwSupportedOptions,
                                                            uint32_t* pdwEnabledOptions);
// Changes no state: it only says whether the request fits the policy.
automation::HResult IObjectSafety_SetInterfaceSafetyOptions(const automation::Guid* riid, uint32_t dwOptionsSetMask,
                                                            uint32_t dwEnabledOptions);

// What a host finds on the control object when it asks for the interface.
class ObjectSafety final : public automation::ObjectSafety {
public:
    automation::HResult GetInterfaceSafetyOptions(const automation::Guid* riid, uint32_t* supported,
                                                  uint32_t* enabled) const override {
        return IObjectSafety_GetInterfaceSafetyOptions(riid, supported, enabled);
    }
    automation::HResult SetInterfaceSafetyOptions(const automation::Guid* riid, uint32_t mask,
                                                  uint32_t options) const override {
        return IObjectSafety_SetInterfaceSafetyOptions(riid, mask, options);
    }
};

}  // namespace tessera
