/*
 * Lists modems for the modems subcommand: Run creates the utility control by its program id, asks
 * it once for the open modems, and prints each returned name on its own line.
 */
#include "hosts/cli/modems_command.h"

#include <iostream>
#include <memory>

#include "platform/automation/create_object.h"
#include "utilcontrol/kvrutil_class.h"

namespace cli {

CLI::App& ModemsCommand::AddTo(CLI::App& app) {
    return *app.add_subcommand("modems",
                               "list the modems that open for data calls, one a line "
                               "(devices: TESSERA_MODEM_DEVICES, else udev's modem candidates)");
}

std::vector<std::string> ModemsCommand::Synopsis() const { return {"tessera modems"}; }

std::vector<std::string> ModemsCommand::Examples() const { return {"tessera modems"}; }

int ModemsCommand::Run() {
    // A utility control answers, the names joined by "^".
    std::shared_ptr<automation::Dispatch> util = automation::CreateObject(kvrutil::kControlProgId);
    const std::string names = util->InvokeByName("FindOpenModem").ToString();
    size_t start = 0;
    // Each pass prints the text up to the next "^" or the end. "a^b" gives "a" then "b", an empty
    // answer prints nothing, and "a^" stops after "a" because start then equals the size.
    while (start < names.size()) {
        size_t end = names.find('^', start);
        if (end == std::string::npos) end = names.size();
        std::cout << names.substr(start, end - start) << '\n';
        start = end + 1;
    }
    return 0;
}

}  // namespace cli
