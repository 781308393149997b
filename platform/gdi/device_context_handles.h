#pragma once
// 32-bit handles by which a device context travels through a late-bound call
// (a barcode control drawing into the page's context). A handle names one
// live context: it stops working the moment that context is destroyed, is
// never issued again, and is not guessable from the handles seen before, so a
// stale or forged handle only misses. The table holds one entry per live
// context that was ever asked for a handle, so it is no larger than the
// contexts that exist.

#include <cstddef>
#include <cstdint>

namespace gdi {

class DeviceContext;

// The handle of dc, the same one every time it is asked; never zero.
uint32_t HandleOfDeviceContext(DeviceContext& dc);

// The live context a handle names; null for zero, stale or unknown handles.
DeviceContext* DeviceContextFromHandle(uint32_t handle);

// How many contexts currently have a handle.
size_t DeviceContextHandleCount();

namespace detail {
// Called by a context as it is destroyed.
void ForgetDeviceContext(const DeviceContext* dc);
}  // namespace detail

}  // namespace gdi
