#pragma once
// Inside the drawing layer: the process-wide table behind object handles.
// Device contexts hold the object data they select, so an object's data stays
// valid while selected even if its handle is asked to go away.

#include <memory>

#include "platform/gdi/gdi_types.h"

namespace gdi::detail {

struct ObjectData {
    ObjectKind kind = ObjectKind::Font;
    bool stock = false;
    Handle handle;
    LogFont font;
    LogPen pen;
    LogBrush brush;
    int selections = 0;  // device contexts that have it selected
};

std::shared_ptr<ObjectData> Lookup(Handle object);
void NoteSelected(ObjectData& object);
void NoteDeselected(ObjectData& object);

}  // namespace gdi::detail
