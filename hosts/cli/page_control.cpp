#include "hosts/cli/page_control.h"

#include <string>

#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/files/regular_file.h"
#include "platform/settings/settings.h"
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
    std::string text = files::ReadRegularFile(file, settings::Current().maxReportBytes, "TESSERA_MAX_REPORT_BYTES");
    std::error_code ec;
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
