#include "pagecontrol/host/tessera_class.h"

#include "platform/automation/automation_error.h"

namespace tessera {

std::shared_ptr<automation::Dispatch> NewTesseraCtrl() { throw automation::AutomationError::CantCreateObject(); }

}  // namespace tessera
