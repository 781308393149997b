#pragma once
// Why the last printing step of this thread failed, and whose reason it is:
// the print scheduler's (CUPS) or the drawing library's (cairo). Printing
// reports no errors to the control's caller; the page control reads this
// into the failure its hosts read.

#include <string>

namespace printing {

inline constexpr const char* kCupsOrigin = "CUPS";
inline constexpr const char* kCairoOrigin = "cairo";

// The text of the last failure on this thread; empty when none since the last clear.
const std::string& LastPrintError();
// Whose reason LastPrintError gives: kCupsOrigin or kCairoOrigin.
const std::string& LastPrintErrorOrigin();
void SetLastPrintError(std::string text, std::string origin = kCupsOrigin);
void ClearLastPrintError();

}  // namespace printing
