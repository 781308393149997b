#pragma once
// Selecting drawing objects into a device context for a while, written once.
//
// ScopedSelection selects objects for one scope and puts back, on every way
// out of it, the objects they replaced: in the order they were selected, and
// then deletes the ones it made for the scope (also in that order), so that
// a command that borrows a context leaves its pen and brush as it found them.
//
// Replace selects an object in place of the current one for good and deletes
// the object it replaced, unless that is one the context must keep (its
// start-up object): how Font and Color change the state a page carries on,
// and how a context's own objects are put back at its end.

#include <array>
#include <cstddef>
#include <initializer_list>

#include "platform/gdi/device_context.h"
#include "platform/gdi/gdi_types.h"

namespace gdi {

class ScopedSelection {
public:
    // Whether the scope deletes the objects when it ends (objects made for
    // it) or leaves them to their owner.
    enum class Objects { Made, Borrowed };

    // Up to four objects, selected in the order given.
    ScopedSelection(DeviceContext& dc, std::initializer_list<Handle> objects, Objects kind = Objects::Made);
    ~ScopedSelection();
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    static constexpr size_t kMost = 4;
    DeviceContext& m_dc;
    std::array<Handle, kMost> m_objects{};
    std::array<Handle, kMost> m_kept{};
    size_t m_count = 0;
    Objects m_kind;
};

// Selects object into dc and deletes the object it replaced, unless that is
// keep (or a stock object, which is never deleted). Returns what was replaced.
Handle Replace(DeviceContext& dc, Handle object, Handle keep = {});

}  // namespace gdi
