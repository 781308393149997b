/*
 * Implements the two selection helpers on DeviceContext::SelectObject and DeleteObject.
 */
#include "platform/gdi/scoped_selection.h"

#include <stdexcept>

#include "platform/gdi/gdi_objects.h"

namespace gdi {

ScopedSelection::ScopedSelection(DeviceContext& dc, std::initializer_list<Handle> objects, Objects kind)
    : m_dc(dc), m_kind(kind) {
    // Checked before anything is selected, so a list that is too long leaves the context
    // untouched.
    if (objects.size() > kMost) throw std::length_error("ScopedSelection takes at most four objects");
    for (Handle object : objects) {
        m_objects[m_count] = object;
        m_kept[m_count] = dc.SelectObject(object);
        ++m_count;
    }
}

ScopedSelection::~ScopedSelection() {
    // The objects are put back before any deletion, because DeleteObject refuses an object that is
    // still selected.
    for (size_t i = 0; i < m_count; ++i) {
        if (m_kept[i]) m_dc.SelectObject(m_kept[i]);
    }
    if (m_kind == Objects::Borrowed) return;
    for (size_t i = 0; i < m_count; ++i) {
        if (m_objects[i]) DeleteObject(m_objects[i]);
    }
}

Handle Replace(DeviceContext& dc, Handle object, Handle keep) {
    const Handle replaced = dc.SelectObject(object);
    // Selecting the current object again returns that object, which must not be deleted.
    if (replaced && replaced != keep && replaced != object) DeleteObject(replaced);
    return replaced;
}

}  // namespace gdi
