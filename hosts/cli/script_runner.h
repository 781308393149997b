#pragma once
// Runs a host script against one object: one call per line, results and
// message boxes printed as they come.

#include <iosfwd>

#include "platform/automation/dispatch.h"

namespace cli {

// Returns true when every line ran without failure.
bool RunScript(automation::Dispatch& object, std::istream& script, std::ostream& out);

}  // namespace cli
