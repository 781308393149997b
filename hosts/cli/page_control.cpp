#include "hosts/cli/page_control.h"

#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/files/regular_file.h"
#include "platform/settings/settings.h"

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

void LoadReportFile(automation::Dispatch& control, const std::filesystem::path& file) {
    tessera::TesseraCtrl& ctrl = PageControl(control);
    ctrl.LoadReportText(files::ReadRegularFile(file, settings::Current().maxReportBytes, "TESSERA_MAX_REPORT_BYTES"));
}

int32_t NumberOfPages(automation::Dispatch& control) { return PageControl(control).NumberOfPages(); }

void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file) {
    if (!PageControl(control).Screen().WritePng(file)) throw automation::AutomationError::PathFileAccess();
}

}  // namespace cli
