#include "hosts/cli/page_control.h"

#include <fstream>
#include <iterator>
#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/internet/http_status.h"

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
    std::filesystem::path folder = std::filesystem::absolute(file, ec).parent_path();
    if (ec) folder.clear();
    ctrl.LoadReportText(std::move(text), std::move(folder));
}

void LoadSource(automation::Dispatch& control, const std::string& source) {
    if (!source.starts_with("http://") && !source.starts_with("https://")) {
        LoadReportFile(control, source);
        return;
    }
    control.InvokeByName("GetURLData", {automation::Variant(source)});
    const int32_t status = PageControl(control).GetHttpStatus();
    if (internet::IsFailureStatus(status)) {
        throw automation::AutomationError(
            status == 404 || status == 410 ? 53 : 75,
            "the report " + source + " answered " + internet::DescribeStatus(status) + "; nothing was drawn");
    }
}

int32_t NumberOfPages(automation::Dispatch& control) { return PageControl(control).NumberOfPages(); }

void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file) {
    if (!PageControl(control).Screen().WritePng(file)) throw automation::AutomationError::PathFileAccess();
}

}  // namespace cli
