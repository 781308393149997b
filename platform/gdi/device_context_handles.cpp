#include "platform/gdi/device_context_handles.h"

#include <cstddef>
#include <mutex>
#include <random>
#include <unordered_map>

namespace gdi {
namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uint32_t, DeviceContext*> byHandle;
    std::unordered_map<const DeviceContext*, uint32_t> byContext;
    uint32_t counter = 0;
    uint32_t key = std::random_device{}();

    // A bijection of the counter (odd multiplier, then a per-process key), so
    // handles never repeat within 2^32 issues and do not follow each other.
    uint32_t Next() {
        for (;;) {
            const uint32_t handle = (++counter * 0x9E3779B1u) ^ key;
            if (handle != 0) return handle;
        }
    }
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // contexts may be destroyed after statics
    return *table;
}

}  // namespace

uint32_t HandleOfDeviceContext(DeviceContext& dc) {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto known = t.byContext.find(&dc);
    if (known != t.byContext.end()) return known->second;
    const uint32_t handle = t.Next();
    t.byHandle.emplace(handle, &dc);
    t.byContext.emplace(&dc, handle);
    return handle;
}

DeviceContext* DeviceContextFromHandle(uint32_t handle) {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.byHandle.find(handle);
    return it == t.byHandle.end() ? nullptr : it->second;
}

size_t DeviceContextHandleCount() {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    return t.byHandle.size();
}

namespace detail {

void ForgetDeviceContext(const DeviceContext* dc) {
    HandleTable& t = Table();
    std::lock_guard lock(t.mutex);
    auto it = t.byContext.find(dc);
    if (it == t.byContext.end()) return;
    t.byHandle.erase(it->second);
    t.byContext.erase(it);
}

}  // namespace detail
}  // namespace gdi
