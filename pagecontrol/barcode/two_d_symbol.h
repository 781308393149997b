#pragma once
// What a 2D line asks of the PDF417 control, read and handed over in one
// place: the 2D command draws with it, and the report checker encodes with
// it to find data the symbol cannot hold.

#include <cstdint>
#include <string>
#include <vector>

#include "pagecontrol/render/line_values.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"

namespace tessera {

struct TwoDSymbol {
    int16_t columns = 0;
    int16_t level = -1;
    int16_t truncated = 0;
    int16_t rows = 0;
    std::string data;  // escapes resolved
    // Where the line gave them, for a refusal that names its field.
    size_t columnsField = 0, rowsField = 0, dataField = 0;
};

// What a 2D line read by its entry asks of the control.
TwoDSymbol ReadTwoDSymbol(const render::LineValues& line);
// Sets the control's options and data in the order the command always has;
// the control refuses values it cannot take (5, with its reason).
void PutTwoDSymbol(automation::Dispatch& control, const TwoDSymbol& symbol);
// Encodes what the control holds without painting it; fails as drawing would.
void EncodeTwoDSymbol(automation::Dispatch& control, const TwoDSymbol& symbol);
// Rethrows the control's refusal of symbol as the failure of the field to
// mend (rows, columns, data), keeping its number and text.
[[noreturn]] void ThrowTwoDRefusal(const automation::AutomationError& error, const TwoDSymbol& symbol);

}  // namespace tessera
