#pragma once
// Small helpers the command handlers share: the field readers, checked sums of
// device values, and the call into the PDF writer.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "pagecontrol/render/line_values.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/automation/dispatch.h"

namespace tessera::render {

// Lines and boxes stand 0.04 inch higher on screen and printer than their
// fields say; the PDF writer is given the same shift, so all three agree.
inline constexpr double kUpwardShift = 0.04;

// The PDF writer's line width, in points, of a width field in inches; a
// line without the field is one point wide. Widths below the writer's
// thinnest line are drawn that thin.
inline automation::Variant WriterLineWidth(bool hasWidth, double inches) {
    constexpr double kPointsPerInch = 72.0;
    constexpr double kPointsWithoutField = 1.0;
    return automation::Variant(automation::ToSingle(hasWidth ? inches * kPointsPerInch : kPointsWithoutField));
}

// Device-value arithmetic: a result beyond 32 bits fails with 6.
inline int32_t Add(int32_t a, int32_t b) {
    int32_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw automation::AutomationError::Overflow();
    return sum;
}

inline int32_t Sub(int32_t a, int32_t b) {
    int32_t difference = 0;
    if (__builtin_sub_overflow(a, b, &difference)) throw automation::AutomationError::Overflow();
    return difference;
}

inline int16_t ToLineWidth(int32_t pixels) {
    if (pixels < INT16_MIN || pixels > INT16_MAX) throw automation::AutomationError::Overflow();
    return static_cast<int16_t>(pixels);
}

// Calls the writer by dispatch identifier; its result is not used.
inline void CallWriter(automation::Dispatch& writer, automation::DispId id,
                       std::initializer_list<automation::Variant> args) {
    std::vector<automation::Variant> values(args);
    writer.Invoke(id, values);
}

}  // namespace tessera::render
