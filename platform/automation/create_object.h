#pragma once
// Class creation by name: the name is looked up in the class registry, the
// in-process library it names is loaded, and its class factory makes the
// object. A name that is not registered, or a library that cannot be loaded,
// fails with 429 "ActiveX component can't create object".

#include <memory>
#include <string_view>

#include "platform/automation/dispatch.h"

namespace automation {

std::shared_ptr<Dispatch> CreateObject(std::string_view progId);

}  // namespace automation
