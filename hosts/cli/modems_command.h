#pragma once
// tessera modems: the names of the modems that open for data calls, one a line.

#include <iosfwd>

namespace CLI {
class App;
}

namespace cli {

CLI::App* AddModemsCommand(CLI::App& app);

// Asks a utility control; prints nothing when no modem opens.
void RunModems(std::ostream& out);

}  // namespace cli
