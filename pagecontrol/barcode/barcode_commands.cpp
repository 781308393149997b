// The BarCode (Code 39) and 2D (PDF417) commands. Both draw with
// device-context operations on the target's context: the screen picture, the
// printer, or, while a PDF is made, the writer's current page, which the
// writer offers as a device context of its own resolution (so the symbols
// land in the PDF and not on the screen).

#include "components/pdf417/anx417.h"
#include "components/pdfwriter/kvrpdf.h"
#include "pagecontrol/barcode/barcode39.h"
#include "pagecontrol/barcode/two_d_symbol.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "pagecontrol/render/command_fields.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/conversions.h"
#include "platform/forms/message_box.h"
#include "platform/codepage/ansi_code_page.h"
#include "platform/gdi/device_context_handles.h"
#include "platform/settings/settings.h"

#include <regex>

namespace tessera {
namespace {

using automation::AutomationError;
using automation::RoundToInt32;
using automation::Variant;

// With bottom alignment the caption's lowest pixels rest on the y it is written at, so a caption
// written at the lifted y ends just above the symbol.
constexpr uint32_t kLeftBottom = gdi::kTaLeft | gdi::kTaBottom;  // 8
constexpr double kCaptionLift = 0.03;                            // inches between caption and symbol

// Sets one property of the control; a value the control refuses comes back as an AutomationError
// for the caller to translate.
void Put(automation::Dispatch& control, automation::DispId id, Variant value) {
    Variant args[] = {std::move(value)};
    control.Invoke(id, args);
}

}  // namespace

// The field indices are kept beside the values so that a refusal can point at the field to mend;
// "compact" is read into truncated.
TwoDSymbol ReadTwoDSymbol(const render::LineValues& line) {
    TwoDSymbol symbol;
    symbol.columns = line.Whole("columns");
    symbol.level = line.Whole("level");
    symbol.truncated = line.Whole("compact");
    symbol.rows = line.Whole("rows");
    symbol.data = line.Text("data");
    const render::CommandEntry& command = line.Command();
    symbol.columnsField = command.IndexOf("columns");
    symbol.rowsField = command.IndexOf("rows");
    symbol.dataField = command.IndexOf("data");
    return symbol;
}

// The properties go over in this order: truncated, columns, error level, data, then rows. A
// refusal of any one of them is reworded by ThrowTwoDRefusal.
void PutTwoDSymbol(automation::Dispatch& control, const TwoDSymbol& symbol) {
    try {
        Put(control, anx417::Anx417::kTruncated, Variant(symbol.truncated));
        Put(control, anx417::Anx417::kColumns, Variant(symbol.columns));
        Put(control, anx417::Anx417::kErrorLevel, Variant(symbol.level));
        Put(control, anx417::Anx417::kData, Variant(symbol.data));
        Put(control, anx417::Anx417::kRows, Variant(symbol.rows));
    } catch (const AutomationError& e) {
        ThrowTwoDRefusal(e, symbol);
    }
}

// The tests run in a fixed order: a grown row or column count, empty data, a code page lack, data
// too long, and otherwise the error unchanged. For example, "Rows increased from 3 to 7" becomes a
// rows field error reading "asks for 3 rows: the data needs 7".
void ThrowTwoDRefusal(const AutomationError& error, const TwoDSymbol& symbol) {
    // The control speaks in the encoder's words; a report's writer wants the
    // field to mend. Number and text stay the control's.
    const std::string& said = error.Description();
    std::smatch grown;
    static const std::regex kGrown("(Rows|Columns) increased from ([0-9]+) to ([0-9]+)");
    if (std::regex_search(said, grown, kGrown)) {
        const bool rows = grown[1] == "Rows";
        throw render::FieldError(error, rows ? symbol.rowsField : symbol.columnsField,
                                 "asks for " + grown[2].str() + (rows ? " rows" : " columns") + ": the data needs " +
                                     grown[3].str());
    }
    // This comes after the grown-count test, so any other refusal of empty data names the data
    // field.
    if (symbol.data.empty()) throw render::FieldError(error, symbol.dataField, "is empty: a symbol needs data");
    if (said.find("code page lacks") != std::string::npos) {
        // The first character that does not come back through the code page.
        for (size_t i = 0; i < symbol.data.size();) {
            size_t length = 1;
            // Steps over UTF-8 continuation bytes (10xxxxxx), so one character is taken whole: "é"
            // is bytes C3 A9, which gives a length of 2.
            while (i + length < symbol.data.size() && (static_cast<unsigned char>(symbol.data[i + length]) & 0xC0) == 0x80) {
                ++length;
            }
            const std::string character = symbol.data.substr(i, length);
            // A character that changes on its way through the ANSI code page and back is one the
            // page lacks; only the first such character is named. If none changes, the search goes
            // on to the length test.
            if (codepage::ThroughAnsi(character) != character) {
                throw render::FieldError(error, symbol.dataField,
                                         "holds \"" + character + "\", which the ANSI code page " +
                                             settings::Current().ansiCodePage +
                                             " lacks (TESSERA_ANSI_CODE_PAGE)");
            }
            i += length;
        }
    }
    if (said.find("too long") != std::string::npos) {
        throw render::FieldError(error, symbol.dataField, "is too long for a PDF417 symbol: " + said);
    }
    // An unrecognised refusal leaves with the control's own number and text.
    throw error;
}

// Makes the same draw call the 2D command makes, but into a 1 by 1 image at 96 pixels per inch
// with all corners at 0, so a failure to encode surfaces exactly as it would when drawing. A
// context that cannot be made counts as out of memory.
void EncodeTwoDSymbol(automation::Dispatch& control, const TwoDSymbol& symbol) {
    // Drawn into no room, the symbol is encoded and nothing is painted.
    const std::unique_ptr<gdi::DeviceContext> scratch = gdi::DeviceContext::CreateForImage(1, 1, 96, 96);
    if (!scratch) throw AutomationError::OutOfMemory();
    Variant args[] = {Variant(static_cast<int32_t>(gdi::HandleOfDeviceContext(*scratch))), Variant(int32_t{0}), Variant(int32_t{0}),
                      Variant(int32_t{0}), Variant(int32_t{0})};
    try {
        control.Invoke(anx417::Anx417::kDraw, args);
    } catch (const AutomationError& e) {
        ThrowTwoDRefusal(e, symbol);
    }
}

// Inches become pixels: x with the horizontal resolution, and top and height with the vertical
// one. At 300 pixels per inch, a height of 0.5 gives 150 pixels for bars and caption together. The
// caption is always drawn, and DrawCode39 moves x along.
void TesseraCtrl::BarCode(render::LineValues& line) {
    const double left = line.Real("x");
    const double top = line.Real("y");
    const double height = line.Real("height");

    // The writer's page while making a PDF, the printer while printing, else the screen.
    const render::PixelTarget target = PixelTargetNow();
    int32_t x = RoundToInt32(left * target.xResolution);
    const int32_t y = RoundToInt32(top * target.yResolution);
    const int32_t h = RoundToInt32(height * target.yResolution);
    // The element widths come from the horizontal resolution alone.
    const int16_t resolution = automation::RoundToInt16(target.xResolution);
    mBarcode39::DrawCode39(target.dc, line.Text("data"), x, y, h, resolution, true);
}

void TesseraCtrl::TwoD(render::LineValues& line) {
    const double left = line.Real("x");
    const double top = line.Real("y");
    const double width = line.Real("width");
    const double height = line.Real("height");
    const TwoDSymbol symbol = ReadTwoDSymbol(line);
    const int16_t showCapacity = line.Whole("showcapacity");
    const std::string& caption = line.Text("caption");

    if (!bc) throw AutomationError::CantCreateObject();
    automation::Dispatch& control = *bc;
    // The options reach the control before anything is painted, so a refusal leaves the target
    // untouched.
    PutTwoDSymbol(control, symbol);

    const render::PixelTarget target = PixelTargetNow();
    const double x0 = left * target.xResolution;
    const double y0 = top * target.yResolution;
    const double x1 = x0 + width * target.xResolution;
    const double y1 = y0 + height * target.yResolution;
    // At 300 pixels per inch with y at 1 inch, y0 is 300 and the lift is 9, so the caption ends at
    // 291.
    const double yc = y0 - kCaptionLift * target.yResolution;
    // The corners are rounded after the sums are made in doubles, so the rounding of the left edge
    // does not shift the width. For example, a left of 0.5 and a width of 1 at 96 pixels per inch
    // give 48 and 144.
    const int32_t px0 = RoundToInt32(x0), py0 = RoundToInt32(y0), px1 = RoundToInt32(x1), py1 = RoundToInt32(y1);
    const int32_t pyc = RoundToInt32(yc);

    gdi::DeviceContext& dc = target.dc;
    // The caption then fills no background box over whatever lies under it.
    dc.SetBkMode(gdi::kTransparent);
    dc.SetTextAlign(kLeftBottom);
    // The caption is written before the symbol is drawn.
    dc.TextOut(px0, pyc, caption);
    Variant args[] = {Variant(static_cast<int32_t>(gdi::HandleOfDeviceContext(dc))), Variant(px0), Variant(py0),
                      Variant(px1), Variant(py1)};
    try {
        control.Invoke(anx417::Anx417::kDraw, args);
    } catch (const AutomationError& e) {
        ThrowTwoDRefusal(e, symbol);
    }

    // Only a value of exactly 1 shows the capacity, and it is asked for after drawing, with no
    // arguments.
    if (showCapacity == 1) {
        std::vector<Variant> none;
        const int16_t capacity = control.Invoke(anx417::Anx417::kCapacity, none).ToInt16();
        forms::ShowMessageBox("Capacity = " + automation::NumberToText(static_cast<int32_t>(capacity)));
    }
}

}  // namespace tessera
