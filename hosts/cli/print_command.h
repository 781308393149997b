#pragma once
// `tessera print SOURCE [-d Q] [-n N] [-t TITLE] [-P RANGES] [-o NAME=VALUE]... [--dialog]`
// and `tessera printers [--long]`.
// Printing goes as with lp: the host answers the control's print dialog from
// the flags (the default queue, one copy) without asking; a small terminal
// dialog asks only with --dialog. On success it says lp's "request id is
// QUEUE-N (1 file(s))".

#include "hosts/cli/picture_base.h"
#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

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
    PictureBase m_base;
    std::optional<std::string> m_printer;
    std::optional<int> m_copies;
    std::optional<std::string> m_title;
    std::optional<std::string> m_pages;
    std::vector<std::string> m_options;
    bool m_dialog = false;
    bool m_long = false;
};

}  // namespace cli
