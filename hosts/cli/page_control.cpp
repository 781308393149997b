#include "hosts/cli/page_control.h"

#include <fstream>
#include <iterator>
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

void LoadReportFile(automation::Dispatch& control, const std::filesystem::path& file) {
    tessera::TesseraCtrl& ctrl = PageControl(control);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) throw automation::AutomationError::FileNotFound();
    std::ifstream in(file, std::ios::binary);
    if (!in) throw automation::AutomationError::PermissionDenied();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw automation::AutomationError::PathFileAccess();
    ctrl.LoadReportText(std::move(text));
}

int32_t NumberOfPages(automation::Dispatch& control) { return PageControl(control).NumberOfPages(); }

void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file) {
    if (!PageControl(control).Screen().WritePng(file)) throw automation::AutomationError::PathFileAccess();
}

}  // namespace cli
