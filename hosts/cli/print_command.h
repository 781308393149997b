#pragma once
// `tessera print SOURCE [--printer Q] [--copies N]` and `tessera printers`.
// The host answers the control's print dialog: from the flags, else (both
// missing, standard input a terminal) from a small terminal dialog, else the
// default queue and one copy.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace cli {

class PrintCommands {
public:
    // Adds both subcommands to app.
    explicit PrintCommands(CLI::App& app);

    // Whether the command line chose one of them.
    bool Chosen() const { return m_print->parsed() || m_printers->parsed(); }
    // Runs the chosen one; returns the exit status. Failures of the calls
    // themselves raise as everywhere in the host.
    int Run();

private:
    int Print();
    int Printers();

    CLI::App* m_print = nullptr;
    CLI::App* m_printers = nullptr;
    std::string m_source;
    std::optional<std::string> m_printer;
    std::optional<int> m_copies;
};

}  // namespace cli
