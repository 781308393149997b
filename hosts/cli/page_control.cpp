/*
 * Creates page controls through the automation registry, reaches their C++ class behind the
 * dispatch interface, and keeps one control alive across the sources of a run. RunControl::Next
 * makes the control on first use and resets its drawing state on each later call. Failure drops
 * the control, so the next call to Next makes a new one. SaveScreen streams the control's screen
 * as PNG into a file writer that checks each write.
 */
#include "hosts/cli/page_control.h"

#include <string>

#include "hosts/common/report_source.h"
#include "pagecontrol/host/tessera_class.h"
#include "pagecontrol/host/tessera_ctrl.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"
#include "platform/files/file_writer.h"

namespace cli {

std::shared_ptr<automation::Dispatch> NewPageControl() { return automation::CreateObject(tessera::kTesseraCtrlProgId); }

tessera::TesseraCtrl& PageControl(automation::Dispatch& object) {
    // dynamic_cast yields null for any Dispatch object that is not a TesseraCtrl, and that case
    // becomes the NotSupported error.
    auto* control = dynamic_cast<tessera::TesseraCtrl*>(&object);
    if (control == nullptr) throw automation::AutomationError::NotSupported();
    return *control;
}

tessera::TesseraCtrl& RunControl::Next() {
    if (!m_object) {
        // The first call makes the object; a new control needs no reset, so it is returned without
        // ResetDrawingState.
        m_object = NewPageControl();
        return PageControl(*m_object);
    }
    tessera::TesseraCtrl& control = PageControl(*m_object);
    control.ResetDrawingState();
    return control;
}

CommandError RunControl::Failure(const std::string& source, const automation::AutomationError& error) {
    const auto* control = dynamic_cast<const tessera::TesseraCtrl*>(m_object.get());
    // The failure is described before the reset because DescribeFailure reads the control, and
    // dropping m_object may destroy it.
    CommandError failure(DescribeFailure(source, control, error));
    m_object.reset();
    return failure;
}

void SaveScreen(automation::Dispatch& control, const std::filesystem::path& file) {
    // Through a file whose every write is checked, so a full disk fails
    // naming the file and why: cairo's own file output can miss one.
    files::FileWriter writer(file);
    const bool encoded = PageControl(control).Screen().WritePng(
        [&writer](const unsigned char* data, size_t size) { return writer.Write(data, size); });
    // Finish is called on both paths; when encoding failed, the file is then discarded and a
    // file-access error is thrown.
    writer.Finish();
    if (!encoded) {
        writer.Discard();
        throw automation::AutomationError::PathFileAccess();
    }
}

}  // namespace cli
