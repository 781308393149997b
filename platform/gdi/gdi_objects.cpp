/*
 * Keeps every drawing object in one process-wide table keyed by handle value and guarded by one
 * mutex. The stock objects are built once, when the table is first used, and are not counted as
 * live. Objects from the Create functions get handles from 0x1000 upward and are counted per kind
 * until DeleteObject erases them. Lookups hand out shared pointers, so data a device context holds
 * survives its erasure from the table. The selection count, changed under the same mutex, is what
 * lets DeleteObject refuse an object still in use.
 */
#include "platform/gdi/gdi_objects.h"

#include <mutex>
#include <unordered_map>

#include "platform/gdi/object_table.h"

namespace gdi {
namespace {

using detail::ObjectData;

// A stock handle is its index plus one, so zero stays "no object"; for example kBlackPen (7) is
// handle 8.
constexpr uint32_t kFirstStockHandle = 1;
constexpr int kStockCount = 18;              // indices 0..17
// Dynamic handles start far above the stock range, so the two ranges do not collide.
constexpr uint32_t kFirstDynamicHandle = 0x1000;

struct Table {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::shared_ptr<ObjectData>> objects;
    uint32_t nextHandle = kFirstDynamicHandle;
    // Indexed by the ObjectKind value (Font 0 to Palette 3); only Add and DeleteObject change it,
    // so stock objects never count.
    size_t liveByKind[4] = {0, 0, 0, 0};

    Table() {
        // Index 9 has no stock object: MakeStock returns null for it and it is skipped.
        for (int i = 0; i < kStockCount; ++i) {
            auto data = MakeStock(i);
            if (data) objects.emplace(data->handle.value, std::move(data));
        }
    }

    static std::shared_ptr<ObjectData> MakeStock(int index) {
        auto data = std::make_shared<ObjectData>();
        data->stock = true;
        data->handle = Handle{kFirstStockHandle + static_cast<uint32_t>(index)};
        // Each helper sets the kind and the description for one case of the switch below; fields
        // that are not set keep their defaults.
        auto brush = [&](int style, ColorRef c) {
            data->kind = ObjectKind::Brush;
            data->brush = {style, c};
        };
        auto pen = [&](int style, ColorRef c) {
            data->kind = ObjectKind::Pen;
            data->pen = {style, 0, c};
        };
        auto font = [&](const char* face, int32_t height, int32_t weight) {
            data->kind = ObjectKind::Font;
            data->font.faceName = face;
            data->font.height = height;
            data->font.weight = weight;
        };
        switch (index) {
            case kWhiteBrush: brush(kBrushSolid, Rgb(255, 255, 255)); break;
            case kLightGrayBrush: brush(kBrushSolid, Rgb(192, 192, 192)); break;
            case kGrayBrush: brush(kBrushSolid, Rgb(128, 128, 128)); break;
            case kDarkGrayBrush: brush(kBrushSolid, Rgb(64, 64, 64)); break;
            case kBlackBrush: brush(kBrushSolid, Rgb(0, 0, 0)); break;
            case kNullBrush: brush(kBrushNull, 0); break;
            case kWhitePen: pen(kPenSolid, Rgb(255, 255, 255)); break;
            case kBlackPen: pen(kPenSolid, Rgb(0, 0, 0)); break;
            case kNullPen: pen(kPenNull, 0); break;
            case kOemFixedFont: font("Terminal", 12, 400); break;
            case kAnsiFixedFont: font("Courier", 13, 400); break;
            case kAnsiVarFont: font("MS Sans Serif", 13, 400); break;
            case kSystemFont: font("System", 16, 700); break;
            case kDeviceDefaultFont: font("System", 16, 700); break;
            // The palette carries no description, only its kind.
            case kDefaultPalette: data->kind = ObjectKind::Palette; break;
            case kSystemFixedFont: font("Fixedsys", 15, 400); break;
            case kDefaultGuiFont: font("MS Shell Dlg", -11, 400); break;
            default: return nullptr;
        }
        return data;
    }

    // Every Create function ends here; the handle is taken under the lock, so concurrent creators
    // get distinct values.
    Handle Add(std::shared_ptr<ObjectData> data) {
        std::lock_guard lock(mutex);
        // Handles are never reused, so a stale handle can only miss.
        if (nextHandle == 0) nextHandle = kFirstDynamicHandle;
        data->handle = Handle{nextHandle++};
        ++liveByKind[static_cast<int>(data->kind)];
        Handle h = data->handle;
        objects.emplace(h.value, std::move(data));
        return h;
    }
};

Table& Objects() {
    static Table* table = new Table;  // lives to the end of the process; selected data may outlive statics
    return *table;
}

}  // namespace

namespace detail {

// Returns a shared owner of the data, or null for a zero, deleted or unknown handle.
std::shared_ptr<ObjectData> Lookup(Handle object) {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(object.value);
    return it == t.objects.end() ? nullptr : it->second;
}

// The table mutex guards the count because DeleteObject reads it under the same lock.
void NoteSelected(ObjectData& object) {
    std::lock_guard lock(Objects().mutex);
    ++object.selections;
}

void NoteDeselected(ObjectData& object) {
    std::lock_guard lock(Objects().mutex);
    --object.selections;
}

}  // namespace detail

Handle CreateFontIndirect(const LogFont& font) {
    auto data = std::make_shared<ObjectData>();
    data->kind = ObjectKind::Font;
    data->font = font;
    return Objects().Add(std::move(data));
}

Handle CreatePen(int style, int32_t width, ColorRef color) {
    auto data = std::make_shared<ObjectData>();
    data->kind = ObjectKind::Pen;
    // A negative width becomes 0, which draws one pixel wide. Only the low three bytes of the
    // colour are kept, so 0x01FF0000 gives 0x00FF0000.
    data->pen = {style, width < 0 ? 0 : width, color & 0xffffff};
    return Objects().Add(std::move(data));
}

Handle CreateSolidBrush(ColorRef color) {
    auto data = std::make_shared<ObjectData>();
    data->kind = ObjectKind::Brush;
    data->brush = {kBrushSolid, color & 0xffffff};
    return Objects().Add(std::move(data));
}

Handle GetStockObject(int index) {
    // Computed without a table lookup; index 9 and indices out of range give the zero handle.
    if (index < 0 || index >= kStockCount || index == 9) return {};
    return Handle{kFirstStockHandle + static_cast<uint32_t>(index)};
}

bool DeleteObject(Handle object) {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(object.value);
    if (it == t.objects.end() || it->second->stock || it->second->selections > 0) return false;
    --t.liveByKind[static_cast<int>(it->second->kind)];
    t.objects.erase(it);
    return true;
}

std::optional<ObjectKind> KindOf(Handle object) {
    auto data = detail::Lookup(object);
    if (!data) return std::nullopt;
    return data->kind;
}

bool IsStockObject(Handle object) {
    auto data = detail::Lookup(object);
    return data && data->stock;
}

std::optional<LogFont> GetFontDescription(Handle font) {
    auto data = detail::Lookup(font);
    if (!data || data->kind != ObjectKind::Font) return std::nullopt;
    return data->font;
}

std::optional<LogPen> GetPenDescription(Handle pen) {
    auto data = detail::Lookup(pen);
    if (!data || data->kind != ObjectKind::Pen) return std::nullopt;
    return data->pen;
}

std::optional<LogBrush> GetBrushDescription(Handle brush) {
    auto data = detail::Lookup(brush);
    if (!data || data->kind != ObjectKind::Brush) return std::nullopt;
    return data->brush;
}

// The sum over the four kinds; stock objects were never added to these counters.
size_t LiveObjectCount() {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    return t.liveByKind[0] + t.liveByKind[1] + t.liveByKind[2] + t.liveByKind[3];
}

size_t LiveObjectCount(ObjectKind kind) {
    Table& t = Objects();
    std::lock_guard lock(t.mutex);
    return t.liveByKind[static_cast<int>(kind)];
}

}  // namespace gdi
