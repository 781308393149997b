#include "hosts/cli/page_control.h"

#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"

namespace cli {
namespace {

// The object CreateObject made for "Tessera.TesseraCtrl" is the control
// class of the library this program also links, so its C++ face is at hand.
tessera::TesseraCtrl& PageControl(automation::Dispatch& object) {
    auto* control = dynamic_cast<tessera::TesseraCtrl*>(&object);
    if (control == nullptr) throw automation::AutomationError::NotSupported();
    return *control;
}

}  // namespace

int32_t NumberOfPages(automation::Dispatch& control) { return PageControl(control).NumberOfPages(); }

void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file) {
    if (!PageControl(control).Screen().WritePng(file)) throw automation::AutomationError::PathFileAccess();
}

}  // namespace cli
