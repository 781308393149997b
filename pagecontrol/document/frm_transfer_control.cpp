#include "pagecontrol/document/frm_transfer_control.h"

#include "platform/automation/automation_error.h"
#include "platform/automation/create_object.h"

namespace tessera {
namespace {

// One default instance per thread, as every form of an apartment lives on its thread.
std::shared_ptr<frmTransferControl>& DefaultSlot() {
    thread_local std::shared_ptr<frmTransferControl> instance;
    return instance;
}

}  // namespace

frmTransferControl::frmTransferControl() : utilControl(automation::CreateObject(kUtilClassName)) {
    if (!utilControl) throw automation::AutomationError::CantCreateObject();
}

std::shared_ptr<frmTransferControl> frmTransferControl::Default() {
    std::shared_ptr<frmTransferControl>& slot = DefaultSlot();
    if (!slot) slot = std::make_shared<frmTransferControl>();
    return slot;
}

bool frmTransferControl::IsDefaultLoaded() { return DefaultSlot() != nullptr; }

void frmTransferControl::UnloadDefault() {
    // Moved out first: the utility control's end must not find the slot half-cleared.
    std::shared_ptr<frmTransferControl> unloaded = std::move(DefaultSlot());
    unloaded.reset();
}

}  // namespace tessera
