#pragma once
// What the command-line host does with the page control beyond its dispatch
// interface: the host owns the screen, so it writes the screen picture
// itself, through the C++ face of the object that CreateObject made.

#include <filesystem>
#include <memory>

#include "hosts/common/command_error.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"

namespace tessera {
class TesseraCtrl;
}

namespace cli {

// A new page control, made through the class registry like any server.
std::shared_ptr<automation::Dispatch> NewPageControl();

// The object CreateObject made for "Tessera.TesseraCtrl" is the control
// class of the library this program also links, so its C++ face is at hand.
// Fails with 438 for any other object.
tessera::TesseraCtrl& PageControl(automation::Dispatch& object);

// The one page control a run serves its sources with: made for the first,
// and before each later source put back to a new control's drawing state,
// so each output is what a run of that source alone makes. After a source
// whose loading or drawing failed, the next gets a new control.
class RunControl {
public:
    tessera::TesseraCtrl& Next();
    // The source just served failed part-way with error: its control is not
    // used again; the failure as the command tells it (DescribeFailure).
    CommandError Failure(const std::string& source, const automation::AutomationError& error);

private:
    std::shared_ptr<automation::Dispatch> m_object;
};

// Writes the screen picture as PNG.
void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file);

}  // namespace cli
