#pragma once
// Runs a host script against one object: one call per line, results
// ("Method = value") printed on out as they come, failures on err as
// "tessera: NAME:LINE: Method: Error N: text" with the script's line number.

#include <iosfwd>
#include <string>

#include "platform/automation/dispatch.h"

namespace cli {

// Returns true when every line ran without failure.
bool RunScript(automation::Dispatch& object, std::istream& script, std::ostream& out, std::ostream& err,
               const std::string& scriptName);

}  // namespace cli
