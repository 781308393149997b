#pragma once
// How a failure inside the library reaches its caller: one tessera_error
// with the automation error's number and text and, when one report line
// failed, that line, its command word and its field. Every failure passes
// through here, so a richer failure from the control changes one place.

#include <string>

#include "include/tessera/tessera.h"
#include "platform/automation/automation_error.h"

namespace tessera {
class TesseraCtrl;
}

namespace library {

// A new error for the caller (freed by tessera_error_free). control, when
// given, is asked which report line failed with this error.
tessera_error* NewError(const automation::AutomationError& error, const tessera::TesseraCtrl* control);

// The error a message box titled "Error" stands for: the control's own
// failure box "Error = 13 Type mismatch" is that error (NewError then finds
// its report line); another box giving a number ("The error is 53 ...")
// keeps its whole text; one giving none is 5 with its text.
automation::AutomationError ErrorOfBox(const std::string& text);

}  // namespace library
