#pragma once
// The page control's class identity, and the one function the library's
// class factory calls to make a control.

#include <memory>

#include "platform/automation/dispatch.h"

namespace tessera {

inline constexpr const char* kTesseraCtrlProgId = "Tessera.TesseraCtrl";
inline constexpr const char* kTesseraCtrlClsid = "{881B2BBA-1C7D-4F08-A6BE-42B04B1ACB94}";
inline constexpr const char* kTesseraCtrlDescription = "Tessera Page Control";

// A started control (start-up done), ready for calls by dispatch.
std::shared_ptr<automation::Dispatch> NewTesseraCtrl();

}  // namespace tessera
