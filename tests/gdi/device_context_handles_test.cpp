/*
 * Tests the numeric handles that stand for live device contexts. HandleOfDeviceContext issues a
 * handle the first time it is asked and returns the same handle afterwards.
 * DeviceContextFromHandle maps a handle back to its context, and destroying a context removes its
 * entry for good. The handles are also checked to lie far apart, so that one handle does not lead
 * to its neighbours.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/gdi/device_context.h"
#include "platform/gdi/device_context_handles.h"

namespace gdi {
namespace {

TEST(DeviceContextHandles, OneHandlePerLiveContextAndNoneAfterwards) {
    // Measured against the count at entry, so contexts alive elsewhere in the process do not
    // affect the checks.
    const size_t before = DeviceContextHandleCount();
    auto a = DeviceContext::CreateForImage(10, 10, 96, 96);
    auto b = DeviceContext::CreateForImage(10, 10, 96, 96);
    const uint32_t ha = HandleOfDeviceContext(*a);
    const uint32_t hb = HandleOfDeviceContext(*b);
    EXPECT_NE(ha, 0u);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(HandleOfDeviceContext(*a), ha) << "asked again, the same handle";
    EXPECT_EQ(DeviceContextFromHandle(ha), a.get());
    EXPECT_EQ(DeviceContextFromHandle(hb), b.get());
    EXPECT_EQ(DeviceContextHandleCount(), before + 2);

    a.reset();
    EXPECT_EQ(DeviceContextFromHandle(ha), nullptr) << "a destroyed context's handle misses";
    EXPECT_EQ(DeviceContextHandleCount(), before + 1);
    // A context made after a destroyed one must not receive the freed handle, or the stale handle
    // would reach the new context.
    auto c = DeviceContext::CreateForImage(10, 10, 96, 96);
    EXPECT_NE(HandleOfDeviceContext(*c), ha) << "never issued again";
    EXPECT_EQ(DeviceContextFromHandle(ha), nullptr);
}

TEST(DeviceContextHandles, HandlesDoNotFollowEachOther) {
    // A script that saw some handles cannot name the next context by counting.
    std::vector<std::unique_ptr<DeviceContext>> contexts;
    std::set<uint32_t> seen;
    uint32_t previous = 0;
    int adjacent = 0;
    for (int i = 0; i < 64; ++i) {
        contexts.push_back(DeviceContext::CreateForImage(1, 1, 96, 96));
        const uint32_t h = HandleOfDeviceContext(*contexts.back());
        seen.insert(h);
        // The unsigned differences wrap around, so the two comparisons together catch a handle
        // within 16 of the previous one on either side.
        adjacent += previous != 0 && (h - previous < 16 || previous - h < 16);
        previous = h;
        // One past a live handle names no context.
        EXPECT_EQ(DeviceContextFromHandle(h + 1), nullptr);
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(adjacent, 0);
    // Zero is never a handle.
    EXPECT_EQ(DeviceContextFromHandle(0), nullptr);
}

}  // namespace
}  // namespace gdi
