#include "hosts/cli/print_command.h"

#include <unistd.h>

#include <charconv>
#include <iostream>
#include <memory>
#include <vector>

#include "hosts/cli/page_control.h"
#include "pagecontrol/host/tessera_class.h"
#include "platform/automation/create_object.h"
#include "platform/printing/print_dialog.h"
#include "platform/printing/print_error.h"
#include "platform/printing/printers.h"

namespace cli {
namespace {

constexpr int kMostCopies = 32767;

// One answer line; empty at end of input.
std::string Ask(const std::string& prompt) {
    std::cerr << prompt << std::flush;
    std::string line;
    if (!std::getline(std::cin, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::optional<int> ParseCount(const std::string& text, int highest) {
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > highest) return std::nullopt;
    return value;
}

// The terminal dialog: the queues numbered, default first; a number or a name.
std::optional<printing::PrintDialogChoice> TerminalDialog() {
    const std::vector<printing::PrinterEntry> printers = printing::ListPrintersDefaultFirst();
    if (printers.empty()) {
        std::cerr << "No printers.\n";
        return std::nullopt;
    }
    for (size_t i = 0; i < printers.size(); ++i) {
        std::cerr << "  " << i + 1 << ") " << printers[i].name << (printers[i].isDefault ? "  (default)" : "") << '\n';
    }
    const std::string which = Ask("Printer (number or name, empty cancels): ");
    if (which.empty()) return std::nullopt;
    printing::PrintDialogChoice choice;
    if (auto n = ParseCount(which, static_cast<int>(printers.size()))) {
        choice.printerName = printers[static_cast<size_t>(*n - 1)].name;
    } else {
        choice.printerName = which;
    }
    const std::string copies = Ask("Copies (empty cancels): ");
    if (copies.empty()) return std::nullopt;
    auto n = ParseCount(copies, kMostCopies);
    if (!n) {
        std::cerr << "Not a number of copies: " << copies << '\n';
        return std::nullopt;
    }
    choice.copies = *n;
    return choice;
}

}  // namespace

PrintCommands::PrintCommands(CLI::App& app) {
    m_print = app.add_subcommand("print", "print every page of a report");
    m_print->add_option("SOURCE", m_source, "report file, or http/https URL")->required();
    m_print->add_option("--printer", m_printer, "queue to print on (default: the default queue)");
    m_print->add_option("--copies", m_copies, "number of copies (default 1)")->check(CLI::Range(1, kMostCopies));
    m_printers = app.add_subcommand("printers", "list the printer queues, the default first");
}

int PrintCommands::Run() { return m_print->parsed() ? Print() : Printers(); }

int PrintCommands::Print() {
    std::shared_ptr<automation::Dispatch> control = automation::CreateObject(tessera::kTesseraCtrlProgId);
    LoadSource(*control, m_source);

    bool cancelled = false;
    printing::ScopedPrintDialogHandler dialog([&]() -> std::optional<printing::PrintDialogChoice> {
        std::optional<printing::PrintDialogChoice> choice;
        if (!m_printer && !m_copies && isatty(STDIN_FILENO) != 0) {
            choice = TerminalDialog();
        } else {
            std::string name = m_printer ? *m_printer : printing::DefaultPrinterName();
            if (!name.empty()) choice = printing::PrintDialogChoice{name, m_copies.value_or(1)};
            else printing::SetLastPrintError("there is no default printer; name one with --printer");
        }
        cancelled = !choice && printing::LastPrintError().empty();
        return choice;
    });
    control->InvokeByName("PrintPages", {});
    if (control->InvokeByName("GetCompletedPrinting", {}).ToInt16() == 1) return 0;

    if (cancelled) {
        std::cerr << "tessera: printing cancelled\n";
    } else if (!printing::LastPrintError().empty()) {
        std::cerr << "tessera: printing failed: " << printing::LastPrintError() << '\n';
    } else {
        std::cerr << "tessera: printing failed\n";
    }
    return 1;
}

int PrintCommands::Printers() {
    printing::ClearLastPrintError();
    const std::vector<printing::PrinterEntry> printers = printing::ListPrintersDefaultFirst();
    for (const printing::PrinterEntry& p : printers) {
        std::cout << p.name << (p.isDefault ? "\tdefault" : "") << '\n';
    }
    if (printers.empty() && !printing::LastPrintError().empty()) {
        std::cerr << "tessera: cannot list printers: " << printing::LastPrintError() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace cli
