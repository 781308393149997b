#pragma once
// The scripting-safety interface: what a host that runs page script asks an
// object before it lets the script drive it or page data initialise it.
// Objects that offer it return it from Dispatch::QueryObjectSafety().

#include <cstdint>

#include "platform/automation/guid.h"
#include "platform/automation/inproc_server.h"

namespace automation {

class ObjectSafety {
public:
    virtual ~ObjectSafety() = default;
    // riid may be null. Writes the supported options first, whatever follows.
    virtual HResult GetInterfaceSafetyOptions(const Guid* riid, uint32_t* supported, uint32_t* enabled) const = 0;
    // Says whether the requested options fit the object's policy.
    virtual HResult SetInterfaceSafetyOptions(const Guid* riid, uint32_t mask, uint32_t options) const = 0;
};

}  // namespace automation
