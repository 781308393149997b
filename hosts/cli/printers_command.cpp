/*
 * Implements the printers subcommand: it lists the printer queues, default first, one per line,
 * and with --long adds each queue's state and description, separated by tabs.
 */
#include "hosts/cli/printers_command.h"

#include <iostream>

#include "platform/printing/print_error.h"
#include "platform/printing/printers.h"

namespace cli {

CLI::App& PrintersCommand::AddTo(CLI::App& app) {
    CLI::App* command = app.add_subcommand("printers", "list the printer queues, the default first");
    command->add_flag("--long,-l", m_long, "add each queue's state and description");
    return *command;
}

std::vector<std::string> PrintersCommand::Synopsis() const { return {"tessera printers [--long]"}; }

std::vector<std::string> PrintersCommand::Examples() const { return {"tessera printers --long"}; }

int PrintersCommand::Run() {
    // Cleared first so that an error left by earlier code is not mistaken for a failure of this
    // listing.
    printing::ClearLastPrintError();
    const std::vector<printing::PrinterEntry> printers = printing::ListPrintersDefaultFirst();
    for (const printing::PrinterEntry& p : printers) {
        if (m_long) {
            std::cout << p.name << '\t' << (p.isDefault ? "default" : "-") << '\t' << p.state << '\t'
                      << p.description << '\n';
        } else {
            // In the short form, non-default queues get no second column at all, not a "-".
            std::cout << p.name << (p.isDefault ? "\tdefault" : "") << '\n';
        }
    }
    // An empty list counts as a failure only when an error was recorded; no queues and no error
    // exits 0 with no output.
    if (printers.empty() && !printing::LastPrintError().empty()) {
        std::cerr << "tessera: cannot list printers: " << printing::LastPrintError() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace cli
