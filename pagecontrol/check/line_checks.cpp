/*
 * Holds the deeper checks the report checker runs for particular command words. Each reads the
 * line's values as drawing has them and either warns through the LineCheck about one field or, for
 * 2D, lets the control's refusal leave as an error.
 */
#include "pagecontrol/check/line_checks.h"

#include "pagecontrol/barcode/barcode39.h"
#include "pagecontrol/barcode/two_d_symbol.h"
#include "pagecontrol/render/line_values.h"
#include "platform/gdi/font_faces.h"

namespace tessera::check {

void FontInstalled(const render::LineValues& line, render::LineCheck& check) {
    const std::string& face = line.Text("face");
    const std::string standIn = gdi::StandInFor(face);
    if (!standIn.empty()) {
        check.Warn(line.Command().IndexOf("face"), render::QuotedField(face) + " is not installed: " + standIn + " stands in for it");
    }
}

void Code39Data(const render::LineValues& line, render::LineCheck& check) {
    const std::string refusal = mBarcode39::Code39Refusal(line.Text("data"));
    if (!refusal.empty()) check.Warn(line.Command().IndexOf("data"), refusal);
}

void TwoDEncodes(const render::LineValues& line, render::LineCheck& check) {
    const TwoDSymbol symbol = ReadTwoDSymbol(line);
    automation::Dispatch& control = check.TwoDControl();
    PutTwoDSymbol(control, symbol);
    // Options are set before encoding, as in the 2D command, so a refusal here is the one drawing
    // would meet.
    EncodeTwoDSymbol(control, symbol);
}

}  // namespace tessera::check
