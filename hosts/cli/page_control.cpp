#include "hosts/cli/page_control.h"

#include "platform/automation/automation_error.h"

namespace cli {

void LoadReportFile(automation::Dispatch&, const std::filesystem::path&) {
    throw automation::AutomationError::NotSupported();
}

int32_t NumberOfPages(automation::Dispatch&) { throw automation::AutomationError::NotSupported(); }

void SaveScreen(automation::Dispatch&, const std::filesystem::path&) {
    throw automation::AutomationError::NotSupported();
}

}  // namespace cli
