#include "hosts/cli/modems_command.h"

#include <CLI/CLI.hpp>

#include <ostream>
#include <string>

#include "platform/automation/create_object.h"
#include "utilcontrol/kvrutil_class.h"

namespace cli {

CLI::App* AddModemsCommand(CLI::App& app) {
    return app.add_subcommand("modems",
                              "list the modems that open for data calls, one a line "
                              "(devices: TESSERA_MODEM_DEVICES, else udev's modem candidates)");
}

void RunModems(std::ostream& out) {
    std::shared_ptr<automation::Dispatch> util = automation::CreateObject(kvrutil::kControlProgId);
    const std::string names = util->InvokeByName("FindOpenModem").ToString();
    size_t start = 0;
    while (start < names.size()) {
        size_t end = names.find('^', start);
        if (end == std::string::npos) end = names.size();
        out << names.substr(start, end - start) << '\n';
        start = end + 1;
    }
}

}  // namespace cli
