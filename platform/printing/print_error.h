#pragma once
// Why the last printing step of this thread failed. Printing reports no
// errors to the control's caller; hosts that want to say why read this.

#include <string>

namespace printing {

// The text of the last failure on this thread; empty when none since the last clear.
const std::string& LastPrintError();
void SetLastPrintError(std::string text);
void ClearLastPrintError();

}  // namespace printing
